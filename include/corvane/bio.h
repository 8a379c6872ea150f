/*
 * I/O channels: reference-counted sources, sinks and filters that can be
 * chained, with a numbered control interface and retry state for
 * non-blocking use.
 */
#ifndef CORVANE_BIO_H
#define CORVANE_BIO_H

#include <stdarg.h>
#include <stdio.h>
#include <corvane/export.h>
#include <corvane/types.h>
#include <corvane/crypto.h>

/* Declarations sit between this macro and CRVN_END_C at the bottom. The includes stay above it, so
   what it opens does not wrap the system headers. */
CRVN_BEGIN_C

typedef struct bio_method_st BIO_METHOD;
/* Left incomplete here, so callers can hold a pointer but cannot declare one by value or take its
   size. They get instances from BIO_ADDR_new or BIO_ADDR_dup, and the layout can change without
   touching callers. */
typedef struct bio_addr_st BIO_ADDR;
/* Incomplete as well: the entries returned by a lookup are read through the BIO_ADDRINFO accessors
   and walked with BIO_ADDRINFO_next. */
typedef struct bio_addrinfo_st BIO_ADDRINFO;

/* ---- channel types: number in the low byte, class bits above ---------- */
#define BIO_TYPE_DESCRIPTOR 0x0100
/* The three class values are separate bits above the low byte, so a type can carry more than one
   and each can be tested with a single AND. */
#define BIO_TYPE_FILTER 0x0200
#define BIO_TYPE_SOURCE_SINK 0x0400

#define BIO_TYPE_NONE 0
#define BIO_TYPE_MEM (1 | BIO_TYPE_SOURCE_SINK)
#define BIO_TYPE_FILE (2 | BIO_TYPE_SOURCE_SINK)
/* Works out to 4 | 0x0400 | 0x0100 = 0x0504: a source/sink that also rests on a descriptor. The
   file and memory types lack the 0x0100 bit, so a test for BIO_TYPE_DESCRIPTOR passes them over. */
#define BIO_TYPE_FD (4 | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR)
#define BIO_TYPE_SOCKET (5 | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR)
#define BIO_TYPE_NULL (6 | BIO_TYPE_SOURCE_SINK)
/* Works out to 7 | 0x0200 = 0x0207. Filters carry no source/sink bit, because they pass data on to
   the next channel in the chain. */
#define BIO_TYPE_SSL (7 | BIO_TYPE_FILTER)
#define BIO_TYPE_MD (8 | BIO_TYPE_FILTER)
#define BIO_TYPE_BUFFER (9 | BIO_TYPE_FILTER)
#define BIO_TYPE_CIPHER (10 | BIO_TYPE_FILTER)
#define BIO_TYPE_BASE64 (11 | BIO_TYPE_FILTER)
#define BIO_TYPE_CONNECT (12 | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR)
#define BIO_TYPE_ACCEPT (13 | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR)
#define BIO_TYPE_NBIO_TEST (16 | BIO_TYPE_FILTER)
#define BIO_TYPE_NULL_FILTER (17 | BIO_TYPE_FILTER)
#define BIO_TYPE_BIO (19 | BIO_TYPE_SOURCE_SINK)
#define BIO_TYPE_LINEBUFFER (20 | BIO_TYPE_FILTER)
#define BIO_TYPE_DGRAM (21 | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR)
#define BIO_TYPE_ASN1 (22 | BIO_TYPE_FILTER)
#define BIO_TYPE_COMP (23 | BIO_TYPE_FILTER)
#define BIO_TYPE_PREFIX (24 | BIO_TYPE_FILTER)
#define BIO_TYPE_CORE_TO_PROV (25 | BIO_TYPE_FILTER)
/* Application channel numbers come from BIO_get_new_index, above this. */
#define BIO_TYPE_START 128
/* Strips the class bits: 0x0504 & 0xFF gives 4, the plain number. Numbers therefore have to stay
   at or below 255, since 256 would already read as BIO_TYPE_DESCRIPTOR. */
#define BIO_TYPE_MASK 0xFF

/* ---- close flag ------------------------------------------------------- */
#define BIO_NOCLOSE 0x00
/* Occupies bit 0, which the BIO_FP_ values leave free, so the close flag and the file mode can
   share one argument in the filename macros. */
#define BIO_CLOSE 0x01

/* ---- flag bits -------------------------------------------------------- */
#define BIO_FLAGS_READ 0x01
#define BIO_FLAGS_WRITE 0x02
#define BIO_FLAGS_IO_SPECIAL 0x04
/* The three direction bits together, 0x07. BIO_retry_type returns what is set under this mask. */
#define BIO_FLAGS_RWS (BIO_FLAGS_READ | BIO_FLAGS_WRITE | BIO_FLAGS_IO_SPECIAL)
/* Kept apart from the direction bits: this one says that the call may be repeated, while the
   others say what it is waiting for. A blocked read is thus 0x08 | 0x01 = 0x09. */
#define BIO_FLAGS_SHOULD_RETRY 0x08
/* This flag and those after it lie above 0x0F, outside the mask used by BIO_clear_retry_flags, so
   they survive when the retry state is wiped. */
#define BIO_FLAGS_BASE64_NO_NL 0x100
#define BIO_FLAGS_MEM_RDONLY 0x200
#define BIO_FLAGS_NONCLEAR_RST 0x400
#define BIO_FLAGS_IN_EOF 0x800

/* Retry reasons when BIO_FLAGS_IO_SPECIAL is set. */
#define BIO_RR_SSL_X509_LOOKUP 0x01
/* The reasons are plain numbers and not bits: 0x03 is BIO_RR_ACCEPT, not a mix of the two before
   it. Compare them with ==. */
#define BIO_RR_CONNECT 0x02
#define BIO_RR_ACCEPT 0x03

/* ---- callback operation codes ----------------------------------------- */
#define BIO_CB_FREE 0x01
#define BIO_CB_READ 0x02
#define BIO_CB_WRITE 0x03
#define BIO_CB_PUTS 0x04
#define BIO_CB_GETS 0x05
#define BIO_CB_CTRL 0x06
#define BIO_CB_RETURN 0x80
/* Marks an operation code as the call made after the operation: BIO_CB_READ becomes 0x02 | 0x80 =
   0x82. To recover the operation, a callback has to mask off 0x80. */
#define BIO_CB_return(a) ((a) | BIO_CB_RETURN)
/* Yields 1 or 0, whereas BIO_cb_post below yields 0x80 or 0. Test both for non-zero and do not
   compare either with 1. */
#define BIO_cb_pre(a) (!((a) & BIO_CB_RETURN))
#define BIO_cb_post(a) ((a) & BIO_CB_RETURN)

/* The older callback form. Lengths travel in the int argi and the outcome in the long ret, so it
   cannot express a size_t length. */
typedef long (*BIO_callback_fn)(BIO *b, int oper, const char *argp, int argi, long argl, long ret);
/* The wider form: len carries the full size_t length, and processed points to the byte count,
   which leaves ret free to hold just the outcome. */
typedef long (*BIO_callback_fn_ex)(BIO *b, int oper, const char *argp, size_t len, int argi, long argl, int ret,
                                   size_t *processed);
/* Info callback of the connect and accept channels: (channel, state, result). */
typedef int BIO_info_cb(BIO *b, int state, int res);

/* ---- control commands ------------------------------------------------- */
#define BIO_CTRL_RESET 1
/* Commands share a single number space, because they all go through the cmd argument of BIO_ctrl
   and its variants. The values defined here are all different; a new command has to keep it that
   way, or a channel could not tell the two apart. */
#define BIO_CTRL_EOF 2
#define BIO_CTRL_INFO 3
#define BIO_CTRL_SET 4
#define BIO_CTRL_GET 5
#define BIO_CTRL_PUSH 6
#define BIO_CTRL_POP 7
#define BIO_CTRL_GET_CLOSE 8
#define BIO_CTRL_SET_CLOSE 9
#define BIO_CTRL_PENDING 10
#define BIO_CTRL_FLUSH 11
#define BIO_CTRL_DUP 12
#define BIO_CTRL_WPENDING 13
#define BIO_CTRL_SET_CALLBACK 14
#define BIO_CTRL_GET_CALLBACK 15
#define BIO_CTRL_PEEK 29

#define BIO_CTRL_DGRAM_CONNECT 31
#define BIO_CTRL_DGRAM_SET_CONNECTED 32
#define BIO_CTRL_DGRAM_SET_RECV_TIMEOUT 33
#define BIO_CTRL_DGRAM_GET_RECV_TIMEOUT 34
#define BIO_CTRL_DGRAM_SET_SEND_TIMEOUT 35
#define BIO_CTRL_DGRAM_GET_SEND_TIMEOUT 36
#define BIO_CTRL_DGRAM_GET_RECV_TIMER_EXP 37
#define BIO_CTRL_DGRAM_GET_SEND_TIMER_EXP 38
#define BIO_CTRL_DGRAM_MTU_DISCOVER 39
#define BIO_CTRL_DGRAM_QUERY_MTU 40
#define BIO_CTRL_DGRAM_GET_MTU 41
#define BIO_CTRL_DGRAM_SET_MTU 42
#define BIO_CTRL_DGRAM_MTU_EXCEEDED 43
#define BIO_CTRL_DGRAM_SET_PEER 44
#define BIO_CTRL_DGRAM_SET_NEXT_TIMEOUT 45
#define BIO_CTRL_DGRAM_GET_PEER 46
#define BIO_CTRL_DGRAM_GET_FALLBACK_MTU 47
#define BIO_CTRL_DGRAM_SET_DONT_FRAG 48
#define BIO_CTRL_DGRAM_GET_MTU_OVERHEAD 49

#define BIO_CTRL_SET_PREFIX 79
#define BIO_CTRL_SET_INDENT 80
#define BIO_CTRL_GET_INDENT 81

/* One command sets several things, with larg as the selector: 0 host name, 1 port, 2 address, 3 IP
   family. See the BIO_set_conn_ macros. */
#define BIO_C_SET_CONNECT 100
/* Shared by BIO_do_handshake, BIO_do_connect and BIO_do_accept, which expand to the same call.
   What gets driven forward depends on the channel that receives it. */
#define BIO_C_DO_STATE_MACHINE 101
#define BIO_C_SET_NBIO 102
#define BIO_C_SET_FD 104
#define BIO_C_GET_FD 105
#define BIO_C_SET_FILE_PTR 106
#define BIO_C_GET_FILE_PTR 107
#define BIO_C_SET_FILENAME 108
#define BIO_C_SET_SSL 109
#define BIO_C_GET_SSL 110
#define BIO_C_SET_MD 111
#define BIO_C_GET_MD 112
#define BIO_C_GET_CIPHER_STATUS 113
#define BIO_C_SET_BUF_MEM 114
#define BIO_C_GET_BUF_MEM_PTR 115
#define BIO_C_GET_BUFF_NUM_LINES 116
/* Serves three macros. BIO_set_buffer_size names no side, while the read and write variants add 0
   or 1 through BIO_int_ctrl. */
#define BIO_C_SET_BUFF_SIZE 117
/* larg selects the item: 0 name, 1 port, 2 non-blocking accept, 3 the channels to attach, 4 IP
   family. */
#define BIO_C_SET_ACCEPT 118
#define BIO_C_SSL_MODE 119
#define BIO_C_GET_MD_CTX 120
#define BIO_C_SET_BUFF_READ_DATA 122
/* Uses the selectors of BIO_C_SET_CONNECT and adds 4 for the mode, which is set by a command of
   its own, BIO_C_SET_CONNECT_MODE. */
#define BIO_C_GET_CONNECT 123
/* Selectors 0, 1 and 4 match BIO_C_SET_ACCEPT, but 2 and 3 do not: here they read the peer's name
   and port. */
#define BIO_C_GET_ACCEPT 124
#define BIO_C_SET_SSL_RENEGOTIATE_BYTES 125
#define BIO_C_GET_SSL_NUM_RENEGOTIATES 126
#define BIO_C_SET_SSL_RENEGOTIATE_TIMEOUT 127
#define BIO_C_FILE_SEEK 128
#define BIO_C_GET_CIPHER_CTX 129
#define BIO_C_SET_BUF_MEM_EOF_RETURN 130
#define BIO_C_SET_BIND_MODE 131
#define BIO_C_GET_BIND_MODE 132
#define BIO_C_FILE_TELL 133
#define BIO_C_SET_WRITE_BUF_SIZE 136
#define BIO_C_GET_WRITE_BUF_SIZE 137
#define BIO_C_MAKE_BIO_PAIR 138
#define BIO_C_DESTROY_BIO_PAIR 139
#define BIO_C_GET_WRITE_GUARANTEE 140
#define BIO_C_GET_READ_REQUEST 141
#define BIO_C_SHUTDOWN_WR 142
#define BIO_C_NREAD0 143
#define BIO_C_NREAD 144
#define BIO_C_NWRITE0 145
#define BIO_C_NWRITE 146
#define BIO_C_RESET_READ_REQUEST 147
#define BIO_C_SET_MD_CTX 148
#define BIO_C_SET_CONNECT_MODE 155

/* ---- life cycle ------------------------------------------------------- */
CRVN_EXPORT BIO *BIO_new(const BIO_METHOD *method);
CRVN_EXPORT BIO *BIO_new_ex(CRVN_LIB_CTX *libctx, const BIO_METHOD *method);
/* Drops one reference; the last one destroys the channel.  Returns 1, or
 * 0 (with "refcount error") when the channel has no reference left to drop,
 * or the free callback's veto (the reference is then kept). */
CRVN_EXPORT int BIO_free(BIO *a);
/* Returns nothing, so a caller who needs to notice a veto or a reference count error has to use
   BIO_free instead. */
CRVN_EXPORT void BIO_vfree(BIO *a);
CRVN_EXPORT void BIO_free_all(BIO *a);
CRVN_EXPORT int BIO_up_ref(BIO *a);

/* ---- I/O -------------------------------------------------------------- */
CRVN_EXPORT int BIO_read(BIO *b, void *data, int dlen);
/* The byte count comes back through readbytes, so the return value does not have to serve as both
   count and status. The size_t length also lifts the int limit of BIO_read. */
CRVN_EXPORT int BIO_read_ex(BIO *b, void *data, size_t dlen, size_t *readbytes);
CRVN_EXPORT int BIO_write(BIO *b, const void *data, int dlen);
/* The counterpart of BIO_read_ex: the count goes to written and the return value reports the
   outcome. */
CRVN_EXPORT int BIO_write_ex(BIO *b, const void *data, size_t dlen, size_t *written);
CRVN_EXPORT int BIO_puts(BIO *b, const char *buf);
CRVN_EXPORT int BIO_gets(BIO *b, char *buf, int size);
CRVN_EXPORT int BIO_indent(BIO *b, int indent, int max);

/*
 * Formatting.  The format is interpreted, so it must come from the caller's
 * code, never from outside data: print outside text with "%s".  The
 * conversion %n is refused (the call fails and writes nothing), as is any
 * conversion the formatter does not know.  BIO_snprintf and BIO_vsnprintf
 * return -1 when the text plus its terminator does not fit.
 */
#if defined(__clang__)
#define CRVN_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#elif defined(__GNUC__)
/* The formatter is the library's own, with C99 lengths on every target. */
#define CRVN_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
/* Other compilers get no attribute, so there a mismatch between format and arguments is not
   reported at build time. */
#define CRVN_PRINTF_FORMAT(f, a)
#endif
/* The attribute's numbers are 1-based parameter positions: the format is the second parameter and
   the checked arguments start at the third. They must be changed along with the signature. */
CRVN_EXPORT int BIO_printf(BIO *bio, const char *format, ...) CRVN_PRINTF_FORMAT(2, 3);
CRVN_EXPORT int BIO_vprintf(BIO *bio, const char *format, va_list args);
/* Here buf and n push the format to position 3 and the arguments to 4. With n = 8, seven
   characters plus the terminator fit; eight characters give -1, where the C library's snprintf
   would return the full length, so a truncation test written for that function does not carry
   over. */
CRVN_EXPORT int BIO_snprintf(char *buf, size_t n, const char *format, ...) CRVN_PRINTF_FORMAT(3, 4);
/* As with any function taking a va_list, treat args as used up afterwards. To format the same
   arguments twice, for instance after a -1, take a va_copy before the first call. */
CRVN_EXPORT int BIO_vsnprintf(char *buf, size_t n, const char *format, va_list args);

/* ---- control ---------------------------------------------------------- */
CRVN_EXPORT long BIO_ctrl(BIO *bp, int cmd, long larg, void *parg);
/* Separate from BIO_ctrl because standard C does not guarantee that a function pointer survives
   conversion to void *, which is the type of parg. */
CRVN_EXPORT long BIO_callback_ctrl(BIO *b, int cmd, BIO_info_cb *fp);
/* For commands whose answer is a pointer. BIO_get_conn_hostname and the similar getters cast the
   result to its real type. */
CRVN_EXPORT void *BIO_ptr_ctrl(BIO *bp, int cmd, long larg);
/* For commands that need two numbers at once. BIO_set_fd(b, 5, BIO_CLOSE) sends larg = 1 and iarg
   = 5; note that the macro takes them in the opposite order. */
CRVN_EXPORT long BIO_int_ctrl(BIO *bp, int cmd, long larg, int iarg);
/* Returns size_t, whereas the BIO_pending macro narrows the control result to int. Prefer the
   function where the amount may be large. */
CRVN_EXPORT size_t BIO_ctrl_pending(BIO *b);
CRVN_EXPORT size_t BIO_ctrl_wpending(BIO *b);

#define BIO_reset(b) (int)BIO_ctrl(b, BIO_CTRL_RESET, 0, NULL)
#define BIO_eof(b) (int)BIO_ctrl(b, BIO_CTRL_EOF, 0, NULL)
#define BIO_set_close(b, c) (int)BIO_ctrl(b, BIO_CTRL_SET_CLOSE, (c), NULL)
#define BIO_get_close(b) (int)BIO_ctrl(b, BIO_CTRL_GET_CLOSE, 0, NULL)
#define BIO_pending(b) (int)BIO_ctrl(b, BIO_CTRL_PENDING, 0, NULL)
#define BIO_wpending(b) (int)BIO_ctrl(b, BIO_CTRL_WPENDING, 0, NULL)
#define BIO_flush(b) (int)BIO_ctrl(b, BIO_CTRL_FLUSH, 0, NULL)
/* Goes through plain BIO_ctrl, unlike the setter below, because cbp is the address of a variable
   and so an ordinary object pointer. */
#define BIO_get_info_callback(b, cbp) (int)BIO_ctrl(b, BIO_CTRL_GET_CALLBACK, 0, (cbp))
#define BIO_set_info_callback(b, cb) (int)BIO_callback_ctrl(b, BIO_CTRL_SET_CALLBACK, (cb))
/* The offset is passed as a long and the result is narrowed to int. BIO_tell narrows in the same
   way, so positions have to stay within the range of int to come back intact. */
#define BIO_seek(b, ofs) (int)BIO_ctrl(b, BIO_C_FILE_SEEK, (ofs), NULL)
#define BIO_tell(b) (int)BIO_ctrl(b, BIO_C_FILE_TELL, 0, NULL)
#define BIO_set_nbio(b, n) BIO_ctrl(b, BIO_C_SET_NBIO, (n), NULL)
#define BIO_set_fd(b, fd, c) BIO_int_ctrl(b, BIO_C_SET_FD, (c), (fd))
#define BIO_get_fd(b, c) BIO_ctrl(b, BIO_C_GET_FD, 0, (char *)(c))
#define BIO_do_handshake(b) BIO_ctrl(b, BIO_C_DO_STATE_MACHINE, 0, NULL)

/* ---- chains ----------------------------------------------------------- */
CRVN_EXPORT BIO *BIO_push(BIO *b, BIO *append);
CRVN_EXPORT BIO *BIO_pop(BIO *b);
CRVN_EXPORT BIO *BIO_next(BIO *b);
CRVN_EXPORT void BIO_set_next(BIO *b, BIO *next);
CRVN_EXPORT BIO *BIO_find_type(BIO *b, int bio_type);
CRVN_EXPORT BIO *BIO_dup_chain(BIO *in);
/* The control call runs on b, and ret travels as its parg. */
#define BIO_dup_state(b, ret) BIO_ctrl(b, BIO_CTRL_DUP, 0, (char *)(ret))

/* ---- retry state ------------------------------------------------------ */
CRVN_EXPORT void BIO_set_flags(BIO *b, int flags);
/* The macros below depend on getting back the bits that are set under the mask, not a plain 0 or
   1. */
CRVN_EXPORT int BIO_test_flags(const BIO *b, int flags);
CRVN_EXPORT void BIO_clear_flags(BIO *b, int flags);
CRVN_EXPORT BIO *BIO_get_retry_BIO(BIO *bio, int *reason);
CRVN_EXPORT int BIO_get_retry_reason(BIO *bio);
CRVN_EXPORT void BIO_set_retry_reason(BIO *bio, int reason);
CRVN_EXPORT void BIO_copy_next_retry(BIO *b);

/* ~0 is a mask with every bit set, so nothing is filtered out of the result. */
#define BIO_get_flags(b) BIO_test_flags(b, ~(0x0))
/* Passes 0x04 | 0x08 = 0x0C. The special bit does not say what is being waited for, so pair it
   with BIO_set_retry_reason and one of the BIO_RR_ values. */
#define BIO_set_retry_special(b) BIO_set_flags(b, (BIO_FLAGS_IO_SPECIAL | BIO_FLAGS_SHOULD_RETRY))
/* Passes 0x01 | 0x08 = 0x09, the direction and the retry bit in one call, so that neither is set
   without the other. */
#define BIO_set_retry_read(b) BIO_set_flags(b, (BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY))
#define BIO_set_retry_write(b) BIO_set_flags(b, (BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY))
/* Clears 0x0F, all three directions plus the retry bit. Without this before a new attempt, a
   direction left by the previous one could be taken for the current state. Flags from 0x100
   upwards are kept. */
#define BIO_clear_retry_flags(b) BIO_clear_flags(b, (BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY))
#define BIO_get_retry_flags(b) BIO_test_flags(b, (BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY))
/* Looks at the direction bit alone and says nothing about whether a retry is due; ask
   BIO_should_retry first. */
#define BIO_should_read(a) BIO_test_flags(a, BIO_FLAGS_READ)
#define BIO_should_write(a) BIO_test_flags(a, BIO_FLAGS_WRITE)
/* When this is non-zero, BIO_get_retry_reason tells which special condition is meant. */
#define BIO_should_io_special(a) BIO_test_flags(a, BIO_FLAGS_IO_SPECIAL)
#define BIO_retry_type(a) BIO_test_flags(a, BIO_FLAGS_RWS)
/* The result is 0x08 or 0, so use it as a truth value and do not compare it with 1. */
#define BIO_should_retry(a) BIO_test_flags(a, BIO_FLAGS_SHOULD_RETRY)

/* ---- accessors for channel implementers -------------------------------- */
CRVN_EXPORT void BIO_set_data(BIO *a, void *ptr);
CRVN_EXPORT void *BIO_get_data(BIO *a);
CRVN_EXPORT void BIO_set_init(BIO *a, int init);
CRVN_EXPORT int BIO_get_init(BIO *a);
CRVN_EXPORT void BIO_set_shutdown(BIO *a, int shut);
CRVN_EXPORT int BIO_get_shutdown(BIO *a);
CRVN_EXPORT int BIO_method_type(const BIO *b);
CRVN_EXPORT const char *BIO_method_name(const BIO *b);
/* The counters are 64 bits wide, so a long-lived channel can pass 4 GiB without the total
   wrapping. */
CRVN_EXPORT uint64_t BIO_number_read(BIO *bio);
CRVN_EXPORT uint64_t BIO_number_written(BIO *bio);
/* idx is a slot number obtained from BIO_get_ex_new_index; a number picked by hand could collide
   with another user of the same channel. */
CRVN_EXPORT int BIO_set_ex_data(BIO *bio, int idx, void *data);
CRVN_EXPORT void *BIO_get_ex_data(const BIO *bio, int idx);
/* Fills in CRYPTO_EX_INDEX_BIO so that the slot is reserved for channels and not for some other
   kind of object. */
#define BIO_get_ex_new_index(l, p, newf, dupf, freef) \
    CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_BIO, l, p, newf, dupf, freef)

/* ---- callbacks -------------------------------------------------------- */
CRVN_EXPORT BIO_callback_fn BIO_get_callback(const BIO *b);
CRVN_EXPORT void BIO_set_callback(BIO *b, BIO_callback_fn callback);
CRVN_EXPORT BIO_callback_fn_ex BIO_get_callback_ex(const BIO *b);
CRVN_EXPORT void BIO_set_callback_ex(BIO *b, BIO_callback_fn_ex callback);
CRVN_EXPORT char *BIO_get_callback_arg(const BIO *b);
/* Typed char *, but the meaning is up to the callback. With BIO_debug_callback installed, it has
   to be a BIO * cast to char *, or NULL for the error output; a text passed here would be taken
   for a channel. */
CRVN_EXPORT void BIO_set_callback_arg(BIO *b, char *arg);
/* Prints each event to the channel given as callback argument, or to the
 * process's error output when there is none; passes results through. */
CRVN_EXPORT long BIO_debug_callback(BIO *bio, int cmd, const char *argp, int argi, long argl, long ret);
/* Fits BIO_callback_fn_ex and so goes with BIO_set_callback_ex, as BIO_debug_callback goes with
   BIO_set_callback. */
CRVN_EXPORT long BIO_debug_callback_ex(BIO *bio, int oper, const char *argp, size_t len, int argi, long argl,
                                       int ret, size_t *processed);

/* ---- method tables ---------------------------------------------------- */
CRVN_EXPORT int BIO_get_new_index(void);
/* BIO_get_new_index supplies just the number, so the caller has to OR in the class bits. A
   source/sink given number 130 has type 0x82 | 0x0400 = 0x0482. */
CRVN_EXPORT BIO_METHOD *BIO_meth_new(int type, const char *name);
CRVN_EXPORT void BIO_meth_free(BIO_METHOD *biom);
/* Read the declarator from the inside: a function that takes the table and returns a pointer to
   the write function, int (BIO *, const char *, int). The getters below follow this pattern, each
   with the signature its setter accepts. */
CRVN_EXPORT int (*BIO_meth_get_write(const BIO_METHOD *biom))(BIO *, const char *, int);
CRVN_EXPORT int (*BIO_meth_get_write_ex(const BIO_METHOD *biom))(BIO *, const char *, size_t, size_t *);
CRVN_EXPORT int BIO_meth_set_write(BIO_METHOD *biom, int (*write)(BIO *, const char *, int));
/* The size_t form of the write hook. It reports the count through its last parameter, as
   BIO_write_ex does. */
CRVN_EXPORT int BIO_meth_set_write_ex(BIO_METHOD *biom, int (*bwrite)(BIO *, const char *, size_t, size_t *));
CRVN_EXPORT int (*BIO_meth_get_read(const BIO_METHOD *biom))(BIO *, char *, int);
CRVN_EXPORT int (*BIO_meth_get_read_ex(const BIO_METHOD *biom))(BIO *, char *, size_t, size_t *);
CRVN_EXPORT int BIO_meth_set_read(BIO_METHOD *biom, int (*read)(BIO *, char *, int));
CRVN_EXPORT int BIO_meth_set_read_ex(BIO_METHOD *biom, int (*bread)(BIO *, char *, size_t, size_t *));
CRVN_EXPORT int (*BIO_meth_get_puts(const BIO_METHOD *biom))(BIO *, const char *);
CRVN_EXPORT int BIO_meth_set_puts(BIO_METHOD *biom, int (*puts)(BIO *, const char *));
CRVN_EXPORT int (*BIO_meth_get_gets(const BIO_METHOD *biom))(BIO *, char *, int);
CRVN_EXPORT int BIO_meth_set_gets(BIO_METHOD *biom, int (*gets)(BIO *, char *, int));
CRVN_EXPORT long (*BIO_meth_get_ctrl(const BIO_METHOD *biom))(BIO *, int, long, void *);
CRVN_EXPORT int BIO_meth_set_ctrl(BIO_METHOD *biom, long (*ctrl)(BIO *, int, long, void *));
CRVN_EXPORT int (*BIO_meth_get_create(const BIO_METHOD *bion))(BIO *);
CRVN_EXPORT int BIO_meth_set_create(BIO_METHOD *biom, int (*create)(BIO *));
CRVN_EXPORT int (*BIO_meth_get_destroy(const BIO_METHOD *biom))(BIO *);
CRVN_EXPORT int BIO_meth_set_destroy(BIO_METHOD *biom, int (*destroy)(BIO *));
CRVN_EXPORT long (*BIO_meth_get_callback_ctrl(const BIO_METHOD *biom))(BIO *, int, BIO_info_cb *);
/* This hook has the same argument list as BIO_callback_ctrl and takes a function pointer, which
   the plain ctrl hook cannot. */
CRVN_EXPORT int BIO_meth_set_callback_ctrl(BIO_METHOD *biom, long (*callback_ctrl)(BIO *, int, BIO_info_cb *));

/* ---- memory channel --------------------------------------------------- */
CRVN_EXPORT const BIO_METHOD *BIO_s_mem(void);
CRVN_EXPORT const BIO_METHOD *BIO_s_secmem(void);
/* A read-only channel over the caller's bytes, which are not copied and
 * must outlive it; len < 0 takes strlen(buf). */
CRVN_EXPORT BIO *BIO_new_mem_buf(const void *buf, int len);
#define BIO_get_mem_data(b, pp) BIO_ctrl(b, BIO_CTRL_INFO, 0, (char *)(pp))
/* The casts to char * in these macros switch off the compiler's type check for parg. A pointer of
   the wrong type compiles silently, so check the argument by hand. */
#define BIO_set_mem_buf(b, bm, c) BIO_ctrl(b, BIO_C_SET_BUF_MEM, (c), (char *)(bm))
#define BIO_get_mem_ptr(b, pp) BIO_ctrl(b, BIO_C_GET_BUF_MEM_PTR, 0, (char *)(pp))
#define BIO_set_mem_eof_return(b, v) BIO_ctrl(b, BIO_C_SET_BUF_MEM_EOF_RETURN, (v), NULL)

/* ---- null channel and filters ----------------------------------------- */
CRVN_EXPORT const BIO_METHOD *BIO_s_null(void);
CRVN_EXPORT const BIO_METHOD *BIO_f_null(void);
CRVN_EXPORT const BIO_METHOD *BIO_f_nbio_test(void);

/* ---- file channel (stdio streams) -------------------------------------- */
#define BIO_FP_READ 0x02
/* These values begin at 0x02 to keep clear of BIO_CLOSE, and each is a bit of its own so that
   reading and writing can be combined. */
#define BIO_FP_WRITE 0x04
#define BIO_FP_APPEND 0x08
/* None of the filename macros below sets this bit. BIO_set_fp passes its c argument on unchanged,
   so it can be added there to the close flag. */
#define BIO_FP_TEXT 0x10

CRVN_EXPORT const BIO_METHOD *BIO_s_file(void);
CRVN_EXPORT BIO *BIO_new_file(const char *filename, const char *mode);
CRVN_EXPORT BIO *BIO_new_fp(FILE *stream, int close_flag);
#define BIO_set_fp(b, fp, c) BIO_ctrl(b, BIO_C_SET_FILE_PTR, (c), (char *)(fp))
#define BIO_get_fp(b, fpp) BIO_ctrl(b, BIO_C_GET_FILE_PTR, 0, (char *)(fpp))
/* Sends 0x01 | 0x02 = 0x03. BIO_CLOSE is built in because the caller supplies just a name and
   never holds a stream to close. */
#define BIO_read_filename(b, name) (int)BIO_ctrl(b, BIO_C_SET_FILENAME, BIO_CLOSE | BIO_FP_READ, (char *)(name))
#define BIO_write_filename(b, name) (int)BIO_ctrl(b, BIO_C_SET_FILENAME, BIO_CLOSE | BIO_FP_WRITE, (char *)(name))
#define BIO_append_filename(b, name) \
    (int)BIO_ctrl(b, BIO_C_SET_FILENAME, BIO_CLOSE | BIO_FP_APPEND, (char *)(name))
/* Sends 0x01 | 0x02 | 0x04 = 0x07; the write-only macro sends 0x05 and the append macro 0x09. */
#define BIO_rw_filename(b, name) \
    (int)BIO_ctrl(b, BIO_C_SET_FILENAME, BIO_CLOSE | BIO_FP_READ | BIO_FP_WRITE, (char *)(name))

/* ---- descriptor channel ----------------------------------------------- */
CRVN_EXPORT const BIO_METHOD *BIO_s_fd(void);
CRVN_EXPORT BIO *BIO_new_fd(int fd, int close_flag);
CRVN_EXPORT int BIO_fd_should_retry(int i);
CRVN_EXPORT int BIO_fd_non_fatal_error(int error);

/* ---- buffering filters ------------------------------------------------ */
CRVN_EXPORT const BIO_METHOD *BIO_f_buffer(void);
CRVN_EXPORT const BIO_METHOD *BIO_f_linebuffer(void);
CRVN_EXPORT const BIO_METHOD *BIO_f_prefix(void);
#define BIO_get_buffer_num_lines(b) BIO_ctrl(b, BIO_C_GET_BUFF_NUM_LINES, 0, NULL)
#define BIO_set_buffer_size(b, size) BIO_ctrl(b, BIO_C_SET_BUFF_SIZE, (size), NULL)
/* The last argument picks the side, 0 for the read buffer and 1 for the write buffer in the macro
   below. */
#define BIO_set_read_buffer_size(b, size) BIO_int_ctrl(b, BIO_C_SET_BUFF_SIZE, (size), 0)
#define BIO_set_write_buffer_size(b, size) BIO_int_ctrl(b, BIO_C_SET_BUFF_SIZE, (size), 1)
#define BIO_set_buffer_read_data(b, buf, num) BIO_ctrl(b, BIO_C_SET_BUFF_READ_DATA, (num), (buf))
/* The cast drops const from p so that a string constant can pass through the void * parameter. */
#define BIO_set_prefix(b, p) BIO_ctrl(b, BIO_CTRL_SET_PREFIX, 0, (void *)(p))
#define BIO_set_indent(b, i) BIO_ctrl(b, BIO_CTRL_SET_INDENT, (i), NULL)
#define BIO_get_indent(b) BIO_ctrl(b, BIO_CTRL_GET_INDENT, 0, NULL)

/* ---- channel pair ----------------------------------------------------- */
CRVN_EXPORT const BIO_METHOD *BIO_s_bio(void);
/* Makes both ends in one call, each with its own buffer size. BIO_make_bio_pair joins two channels
   that already exist. */
CRVN_EXPORT int BIO_new_bio_pair(BIO **bio1, size_t writebuf1, BIO **bio2, size_t writebuf2);
/* The BIO_get_write_guarantee macro asks for the same thing but narrows the answer to int; the
   same holds for the read request pair. */
CRVN_EXPORT size_t BIO_ctrl_get_write_guarantee(BIO *b);
CRVN_EXPORT size_t BIO_ctrl_get_read_request(BIO *b);
CRVN_EXPORT int BIO_ctrl_reset_read_request(BIO *b);
/* Takes a char ** where BIO_read takes a buffer: the caller is handed an address instead of
   supplying storage. */
CRVN_EXPORT int BIO_nread0(BIO *bio, char **buf);
CRVN_EXPORT int BIO_nread(BIO *bio, char **buf, int num);
CRVN_EXPORT int BIO_nwrite0(BIO *bio, char **buf);
CRVN_EXPORT int BIO_nwrite(BIO *bio, char **buf, int num);
#define BIO_make_bio_pair(b1, b2) (int)BIO_ctrl(b1, BIO_C_MAKE_BIO_PAIR, 0, (b2))
#define BIO_destroy_bio_pair(b) (int)BIO_ctrl(b, BIO_C_DESTROY_BIO_PAIR, 0, NULL)
#define BIO_shutdown_wr(b) (int)BIO_ctrl(b, BIO_C_SHUTDOWN_WR, 0, NULL)
#define BIO_set_write_buf_size(b, size) (int)BIO_ctrl(b, BIO_C_SET_WRITE_BUF_SIZE, (size), NULL)
#define BIO_get_write_buf_size(b, size) (size_t)BIO_ctrl(b, BIO_C_GET_WRITE_BUF_SIZE, (size), NULL)
#define BIO_get_write_guarantee(b) (int)BIO_ctrl(b, BIO_C_GET_WRITE_GUARANTEE, 0, NULL)
#define BIO_get_read_request(b) (int)BIO_ctrl(b, BIO_C_GET_READ_REQUEST, 0, NULL)

/* ---- addresses -------------------------------------------------------- */
/* Families, socket types and protocols are the platform's own numbers
 * (AF_INET, SOCK_STREAM, IPPROTO_TCP...); ports are in network byte order. */
CRVN_EXPORT BIO_ADDR *BIO_ADDR_new(void);
CRVN_EXPORT void BIO_ADDR_free(BIO_ADDR *ap);
CRVN_EXPORT void BIO_ADDR_clear(BIO_ADDR *ap);
CRVN_EXPORT int BIO_ADDR_copy(BIO_ADDR *dst, const BIO_ADDR *src);
CRVN_EXPORT BIO_ADDR *BIO_ADDR_dup(const BIO_ADDR *ap);
/* port must already be in network byte order. For port 443 (0x01BB) pass htons(443), which is
   0xBB01 on a little-endian machine. */
CRVN_EXPORT int BIO_ADDR_rawmake(BIO_ADDR *ap, int family, const void *where, size_t wherelen,
                                 unsigned short port);
CRVN_EXPORT int BIO_ADDR_family(const BIO_ADDR *ap);
CRVN_EXPORT int BIO_ADDR_rawaddress(const BIO_ADDR *ap, void *p, size_t *l);
/* Returned in network byte order, so apply ntohs before printing or comparing it with an ordinary
   number. */
CRVN_EXPORT unsigned short BIO_ADDR_rawport(const BIO_ADDR *ap);
/* Texts allocated with the library's allocator; free with CRYPTO_free. */
CRVN_EXPORT char *BIO_ADDR_hostname_string(const BIO_ADDR *ap, int numeric);
CRVN_EXPORT char *BIO_ADDR_service_string(const BIO_ADDR *ap, int numeric);

CRVN_EXPORT const BIO_ADDRINFO *BIO_ADDRINFO_next(const BIO_ADDRINFO *bai);
CRVN_EXPORT int BIO_ADDRINFO_family(const BIO_ADDRINFO *bai);
CRVN_EXPORT int BIO_ADDRINFO_socktype(const BIO_ADDRINFO *bai);
CRVN_EXPORT int BIO_ADDRINFO_protocol(const BIO_ADDRINFO *bai);
/* The pointer is const and is not the caller's to free. Use BIO_ADDR_dup to keep an address beyond
   the life of the list. */
CRVN_EXPORT const BIO_ADDR *BIO_ADDRINFO_address(const BIO_ADDRINFO *bai);
CRVN_EXPORT void BIO_ADDRINFO_free(BIO_ADDRINFO *bai);

/* Settles the case of a text without a colon. "localhost" on its own is a host under
   BIO_PARSE_PRIO_HOST and a service under BIO_PARSE_PRIO_SERV. */
enum BIO_hostserv_priorities { BIO_PARSE_PRIO_HOST, BIO_PARSE_PRIO_SERV };
/* Splits "host:service", "[v6host]:service", "host" or "service"; the
 * parts are allocated (free with CRYPTO_free) and may be NULL. */
CRVN_EXPORT int BIO_parse_hostserv(const char *hostserv, char **host, char **service,
                                   enum BIO_hostserv_priorities hostserv_prio);

enum BIO_lookup_type { BIO_LOOKUP_CLIENT, BIO_LOOKUP_SERVER };
CRVN_EXPORT int BIO_lookup(const char *host, const char *service, enum BIO_lookup_type lookup_type, int family,
                           int socktype, BIO_ADDRINFO **res);
/* Adds a protocol to the arguments of BIO_lookup and takes lookup_type as a plain int, so the
   compiler will not insist on a BIO_lookup_type value. */
CRVN_EXPORT int BIO_lookup_ex(const char *host, const char *service, int lookup_type, int family, int socktype,
                              int protocol, BIO_ADDRINFO **res);

/* ---- sockets ---------------------------------------------------------- */
#define BIO_SOCK_REUSEADDR 0x01
/* The options are single bits meant to be ORed: BIO_SOCK_REUSEADDR | BIO_SOCK_NONBLOCK is 0x09. */
#define BIO_SOCK_V6_ONLY 0x02
#define BIO_SOCK_KEEPALIVE 0x04
#define BIO_SOCK_NONBLOCK 0x08
#define BIO_SOCK_NODELAY 0x10

CRVN_EXPORT int BIO_sock_init(void);
CRVN_EXPORT int BIO_sock_should_retry(int i);
CRVN_EXPORT int BIO_sock_non_fatal_error(int error);
/* The pending error of a socket (SO_ERROR); 1 when it cannot be read. */
CRVN_EXPORT int BIO_sock_error(int sock);
CRVN_EXPORT int BIO_socket_nbio(int fd, int mode);
CRVN_EXPORT int BIO_set_tcp_ndelay(int sock, int turn_on);
CRVN_EXPORT int BIO_socket(int domain, int socktype, int protocol, int options);
/* 1 when connected; 0 when a non-blocking connect is under way (no error
 * entry) or the connect failed (error entry). */
CRVN_EXPORT int BIO_connect(int sock, const BIO_ADDR *addr, int options);
CRVN_EXPORT int BIO_bind(int sock, const BIO_ADDR *addr, int options);
CRVN_EXPORT int BIO_listen(int sock, const BIO_ADDR *addr, int options);
CRVN_EXPORT int BIO_accept_ex(int accept_sock, BIO_ADDR *addr, int options);
/* Use this and not close(): on Windows a socket is not a C runtime descriptor and needs
   closesocket. */
CRVN_EXPORT int BIO_closesocket(int sock);
/* Last socket error of the calling thread (WSAGetLastError / errno). */
CRVN_EXPORT int BIO_sock_last_error(void);

enum BIO_sock_info_type { BIO_SOCK_INFO_ADDRESS };
/* The type argument of BIO_sock_info says which member is in use. A new kind of information needs
   both an enum value and a member here. */
union BIO_sock_info_u {
    BIO_ADDR *addr;
};
CRVN_EXPORT int BIO_sock_info(int sock, enum BIO_sock_info_type type, union BIO_sock_info_u *info);
/* Waits until the socket is readable (for_read) or writable, for at most
 * timeout_ms (negative: no limit).  1 ready, 0 timed out, -1 error. */
CRVN_EXPORT int BIO_socket_wait(int fd, int for_read, int timeout_ms);

/* ---- socket channel --------------------------------------------------- */
CRVN_EXPORT const BIO_METHOD *BIO_s_socket(void);
CRVN_EXPORT BIO *BIO_new_socket(int sock, int close_flag);

/* ---- connect channel -------------------------------------------------- */
#define BIO_CONN_S_BEFORE 1
#define BIO_CONN_S_GET_ADDR 2
#define BIO_CONN_S_CREATE_SOCKET 3
#define BIO_CONN_S_CONNECT 4
#define BIO_CONN_S_OK 5
/* Numbered after BIO_CONN_S_OK although the connection is not up yet, so test states for equality;
   state >= BIO_CONN_S_OK would also match this one and the error state. */
#define BIO_CONN_S_BLOCKED_CONNECT 6
#define BIO_CONN_S_CONNECT_ERROR 7

/* The library's own numbers, not the platform's: AF_INET is 2, for example. Do not mix them with
   the family arguments of BIO_lookup or BIO_ADDR_rawmake. */
#define BIO_FAMILY_IPV4 4
#define BIO_FAMILY_IPV6 6
#define BIO_FAMILY_IPANY 256

CRVN_EXPORT const BIO_METHOD *BIO_s_connect(void);
CRVN_EXPORT BIO *BIO_new_connect(const char *host_port);
#define BIO_set_conn_hostname(b, name) BIO_ctrl(b, BIO_C_SET_CONNECT, 0, (char *)(name))
#define BIO_set_conn_port(b, port) BIO_ctrl(b, BIO_C_SET_CONNECT, 1, (char *)(port))
#define BIO_set_conn_address(b, addr) BIO_ctrl(b, BIO_C_SET_CONNECT, 2, (char *)(addr))
/* larg is already taken by the selector 3, so the family has to travel as iarg through
   BIO_int_ctrl. */
#define BIO_set_conn_ip_family(b, f) BIO_int_ctrl(b, BIO_C_SET_CONNECT, 3, (f))
#define BIO_get_conn_hostname(b) ((const char *)BIO_ptr_ctrl(b, BIO_C_GET_CONNECT, 0))
#define BIO_get_conn_port(b) ((const char *)BIO_ptr_ctrl(b, BIO_C_GET_CONNECT, 1))
#define BIO_get_conn_address(b) ((const BIO_ADDR *)BIO_ptr_ctrl(b, BIO_C_GET_CONNECT, 2))
/* The family is a number, so it comes back as the control result and not through BIO_ptr_ctrl as
   the texts do. */
#define BIO_get_conn_ip_family(b) BIO_ctrl(b, BIO_C_GET_CONNECT, 3, NULL)
#define BIO_get_conn_mode(b) BIO_ctrl(b, BIO_C_GET_CONNECT, 4, NULL)
#define BIO_set_conn_mode(b, n) BIO_ctrl(b, BIO_C_SET_CONNECT_MODE, (n), NULL)
#define BIO_do_connect(b) BIO_do_handshake(b)

/* ---- accept channel --------------------------------------------------- */
#define BIO_BIND_NORMAL 0
/* This and the next name have the same value, 0x01, so code that receives a bind mode cannot tell
   them apart. */
#define BIO_BIND_REUSEADDR BIO_SOCK_REUSEADDR
#define BIO_BIND_REUSEADDR_IF_UNUSED BIO_SOCK_REUSEADDR

CRVN_EXPORT const BIO_METHOD *BIO_s_accept(void);
CRVN_EXPORT BIO *BIO_new_accept(const char *host_port);
#define BIO_set_accept_name(b, name) BIO_ctrl(b, BIO_C_SET_ACCEPT, 0, (char *)(name))
#define BIO_set_accept_port(b, port) BIO_ctrl(b, BIO_C_SET_ACCEPT, 1, (char *)(port))
/* Turns the number into a pointer, since selector 2 carries its value in parg: "a" stands for on
   and NULL for off. */
#define BIO_set_nbio_accept(b, n) BIO_ctrl(b, BIO_C_SET_ACCEPT, 2, (n) ? (void *)"a" : NULL)
#define BIO_set_accept_bios(b, bio) BIO_ctrl(b, BIO_C_SET_ACCEPT, 3, (char *)(bio))
/* As with the connect channel, the selector fills larg and the family goes into iarg. */
#define BIO_set_accept_ip_family(b, f) BIO_int_ctrl(b, BIO_C_SET_ACCEPT, 4, (f))
#define BIO_get_accept_name(b) ((const char *)BIO_ptr_ctrl(b, BIO_C_GET_ACCEPT, 0))
#define BIO_get_accept_port(b) ((const char *)BIO_ptr_ctrl(b, BIO_C_GET_ACCEPT, 1))
#define BIO_get_peer_name(b) ((const char *)BIO_ptr_ctrl(b, BIO_C_GET_ACCEPT, 2))
#define BIO_get_peer_port(b) ((const char *)BIO_ptr_ctrl(b, BIO_C_GET_ACCEPT, 3))
#define BIO_get_accept_ip_family(b) BIO_ctrl(b, BIO_C_GET_ACCEPT, 4, NULL)
#define BIO_set_bind_mode(b, mode) BIO_ctrl(b, BIO_C_SET_BIND_MODE, (mode), NULL)
#define BIO_get_bind_mode(b) BIO_ctrl(b, BIO_C_GET_BIND_MODE, 0, NULL)
#define BIO_do_accept(b) BIO_do_handshake(b)

/* ---- datagram channel ------------------------------------------------- */
/* Layout-compatible with the platform's struct timeval on both targets.
 * The deadline of BIO_CTRL_DGRAM_SET_NEXT_TIMEOUT is wall-clock time since
 * 1970-01-01 UTC; an all-zero value clears it. */
typedef struct bio_timeval_st {
    long tv_sec;
    /* Microseconds within the second, below 1000000: a timeout of 1.5 seconds is tv_sec = 1,
       tv_usec = 500000. */
    long tv_usec;
} BIO_TIMEVAL;

CRVN_EXPORT const BIO_METHOD *BIO_s_datagram(void);
CRVN_EXPORT BIO *BIO_new_dgram(int fd, int close_flag);
CRVN_EXPORT int BIO_dgram_non_fatal_error(int error);
#define BIO_ctrl_dgram_connect(b, peer) (int)BIO_ctrl(b, BIO_CTRL_DGRAM_CONNECT, 0, (char *)(peer))
#define BIO_ctrl_set_connected(b, peer) (int)BIO_ctrl(b, BIO_CTRL_DGRAM_SET_CONNECTED, 0, (char *)(peer))
#define BIO_dgram_recv_timedout(b) (int)BIO_ctrl(b, BIO_CTRL_DGRAM_GET_RECV_TIMER_EXP, 0, NULL)
#define BIO_dgram_send_timedout(b) (int)BIO_ctrl(b, BIO_CTRL_DGRAM_GET_SEND_TIMER_EXP, 0, NULL)
#define BIO_dgram_get_peer(b, peer) (int)BIO_ctrl(b, BIO_CTRL_DGRAM_GET_PEER, 0, (char *)(peer))
#define BIO_dgram_set_peer(b, peer) (int)BIO_ctrl(b, BIO_CTRL_DGRAM_SET_PEER, 0, (char *)(peer))
#define BIO_dgram_get_mtu_overhead(b) (unsigned int)BIO_ctrl((b), BIO_CTRL_DGRAM_GET_MTU_OVERHEAD, 0, NULL)

/* ---- reasons ("BIO routines") ------------------------------------------ */
#define BIO_R_UNSUPPORTED_METHOD 100
/* The codes run without gaps from 100 to 135, so a new one takes 136. Renumbering an existing code
   would break programs already compiled against the old value. */
#define BIO_R_UNINITIALIZED 101
#define BIO_R_WRITE_TO_READ_ONLY_BIO 102
#define BIO_R_INVALID_ARGUMENT 103
#define BIO_R_CONNECT_ERROR 104
#define BIO_R_NBIO_CONNECT_ERROR 105
#define BIO_R_UNABLE_TO_CREATE_SOCKET 106
#define BIO_R_UNABLE_TO_KEEPALIVE 107
#define BIO_R_UNABLE_TO_NODELAY 108
#define BIO_R_LOOKUP_RETURNED_NOTHING 109
#define BIO_R_UNSUPPORTED_IP_FAMILY 110
#define BIO_R_NO_HOSTNAME_OR_SERVICE_SPECIFIED 111
#define BIO_R_NO_ACCEPT_ADDR_OR_SERVICE_SPECIFIED 112
#define BIO_R_WSASTARTUP 113
#define BIO_R_BAD_FOPEN_MODE 114
#define BIO_R_REFCOUNT_ERROR 115
#define BIO_R_NO_SUCH_FILE 116
#define BIO_R_UNABLE_TO_BIND_SOCKET 117
#define BIO_R_UNABLE_TO_LISTEN_SOCKET 118
#define BIO_R_UNABLE_TO_REUSEADDR 119
#define BIO_R_UNABLE_TO_NBIO 120
#define BIO_R_LISTEN_V6_ONLY 121
#define BIO_R_ACCEPT_ERROR 122
#define BIO_R_INVALID_SOCKET 123
#define BIO_R_GETSOCKNAME_ERROR 124
#define BIO_R_AMBIGUOUS_HOST_OR_SERVICE 125
#define BIO_R_MALFORMED_HOST_OR_SERVICE 126
#define BIO_R_UNSUPPORTED_PROTOCOL_FAMILY 127
#define BIO_R_UNKNOWN_INFO_TYPE 128
#define BIO_R_LENGTH_TOO_LONG 129
#define BIO_R_PEER_ADDR_NOT_AVAILABLE 130
#define BIO_R_IN_USE 131
#define BIO_R_BROKEN_PIPE 132
#define BIO_R_UNSUPPORTED_FORMAT 133
#define BIO_R_LOOKUP_FAILED 134
#define BIO_R_WRITE_FAILED 135

CRVN_EXPORT int ERR_load_BIO_strings(void);


/* Closes what CRVN_BEGIN_C opened. New declarations belong above this line. */
CRVN_END_C

#endif
