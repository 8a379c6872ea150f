/* Internal services of the parameter records and the builder. */
#ifndef CRVN_INTERNAL_PARAMS_H
#define CRVN_INTERNAL_PARAMS_H

#include <corvane/param_build.h>
#include <corvane/params.h>

/*
 * Build-or-set: with a builder the value is pushed; otherwise the key is
 * looked up in p and set when present (an absent key is success).
 */
int crvn_param_build_set_int(CRVN_PARAM_BLD *bld, CRVN_PARAM *p, const char *key, int num);
int crvn_param_build_set_long(CRVN_PARAM_BLD *bld, CRVN_PARAM *p, const char *key, long num);
int crvn_param_build_set_utf8_string(CRVN_PARAM_BLD *bld, CRVN_PARAM *p, const char *key, const char *buf);
int crvn_param_build_set_octet_string(CRVN_PARAM_BLD *bld, CRVN_PARAM *p, const char *key,
                                      const unsigned char *data, size_t data_len);

extern "C++" {
namespace corvane {
/*
 * Pushes a string or byte value (types 4 and 5).  A secure entry lands in
 * the array's secure block.  bsize is the value's size; for text 0 means
 * strlen(buf) + 1.  A NULL buf leaves the value zero-filled.
 */
[[nodiscard]] int param_bld_push_bytes(CRVN_PARAM_BLD *bld, const char *key, unsigned int type,
                                       const void *buf, int bsize, bool secure);
}  // namespace corvane
}

#endif
