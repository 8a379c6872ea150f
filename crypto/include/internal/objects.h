/* What the object family offers the rest of the core. */
#ifndef CRVN_INTERNAL_OBJECTS_H
#define CRVN_INTERNAL_OBJECTS_H

#include <corvane/objects.h>

#include "internal/asn1_object.h"

/* Frees every added object and the table that indexes them (library cleanup). */
void crvn_obj_cleanup_int(void);

#endif
