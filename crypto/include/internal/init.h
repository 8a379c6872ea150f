/* Pieces of initialisation and teardown shared between the frame's files. */
#ifndef CRVN_INTERNAL_INIT_H
#define CRVN_INTERNAL_INIT_H

#include "internal/cryptlib.h"

/* Thread-stop registry (initthread.cc). */
int crvn_thread_stop_setup(void);
void crvn_thread_stop_all(void);
void crvn_thread_stop_ctx(CRVN_LIB_CTX *ctx);
void crvn_thread_stop_cleanup(void);

#endif
