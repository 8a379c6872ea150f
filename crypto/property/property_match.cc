/* Merging and scoring of parsed property lists. */
#include <cstring>

#include "internal/property.h"

namespace {

// Combines and evaluates parsed property lists whose clauses are sorted by name number. The merge
// walks two lists in step, the score checks a query against a definition, and the enabled test
// looks at a single name. The last two search with find_name, which relies on the sort order just
// as the merge does, so an unsorted list would give wrong answers. Nothing is kept between calls.
size_t list_size(int n)
{
    // The struct already has room for one clause, so 3 clauses add 2 and an empty list still gets
    // the full struct.
    return sizeof(CRVN_PROP_LIST) + static_cast<size_t>(n > 0 ? n - 1 : 0) * sizeof(CRVN_PROP_CLAUSE);
}

/* The first clause of def at or after *from that names name, or NULL;
 * *from moves past the smaller names so a sorted walk stays linear. */
const CRVN_PROP_CLAUSE *find_name(const CRVN_PROP_LIST *def, int *from, int name)
{
    while (*from < def->num_properties && def->properties[*from].name_idx < name)
        (*from)++;
    if (*from < def->num_properties && def->properties[*from].name_idx == name)
        return &def->properties[*from];
    return nullptr;
}

bool clause_holds(const CRVN_PROP_CLAUSE &q, const CRVN_PROP_CLAUSE *d)
{
    bool ne = q.oper == CRVN_PROPERTY_OPER_NE;
    if (d != nullptr) {
        // The type must match too, because a string is stored as its intern number: version=1 and
        // version=yes both hold the value 1.
        bool same = q.type == d->type && q.value == d->value;
        return ne ? !same : same;
    }
    /* An absent property reads as the string "no". */
    switch (q.type) {
    case CRVN_PROPERTY_TYPE_VALUE_UNDEFINED:
        return ne;
    case CRVN_PROPERTY_TYPE_NUMBER:
        // A number clause fails on an absent property under either operator, so even version!=3
        // does not hold.
        return false;
    case CRVN_PROPERTY_TYPE_STRING:
        // With fips absent, fips=no and fips!=yes hold while fips=yes fails.
        return ne ? q.value != CRVN_PROPERTY_FALSE : q.value == CRVN_PROPERTY_FALSE;
    }
    return false;
}

}  // namespace

CRVN_PROP_LIST *crvn_propq_merge(const CRVN_PROP_LIST *a, const CRVN_PROP_LIST *b)
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    int n = a->num_properties + b->num_properties;
    // Sized for the case of no shared names. The zeroing matters because has_optional is only ever
    // ORed into.
    auto *r = static_cast<CRVN_PROP_LIST *>(CRVN_zalloc(list_size(n)));
    if (r == nullptr)
        return nullptr;
    const CRVN_PROP_CLAUSE *ap = a->properties, *bp = b->properties;
    const CRVN_PROP_CLAUSE *aend = ap + a->num_properties, *bend = bp + b->num_properties;
    int k = 0;
    while (ap < aend || bp < bend) {
        const CRVN_PROP_CLAUSE *copy;
        // Name numbers {1, 3} in a and {1, 2} in b give a's 1, b's 2, then a's 3.
        if (bp == bend || (ap < aend && ap->name_idx < bp->name_idx)) {
            copy = ap++;
        } else if (ap == aend || bp->name_idx < ap->name_idx) {
            copy = bp++;
        } else {
            /* The same name in both: a's clauses win, b's are dropped. */
            int name = ap->name_idx;
            copy = ap++;
            // All of b's clauses of this name go at once; a second one in a is then copied by the
            // first branch.
            while (bp < bend && bp->name_idx == name)
                bp++;
        }
        r->properties[k++] = *copy;
        r->has_optional |= copy->optional;
    }
    r->num_properties = k;
    if (k < n) {
        // If shrinking fails, r is still valid in its larger block and is returned as it is.
        void *shrunk = CRVN_realloc(r, list_size(k));
        if (shrunk != nullptr)
            r = static_cast<CRVN_PROP_LIST *>(shrunk);
    }
    return r;
}

// Returns the number of clauses that hold, or -1 when a mandatory one fails. The query
// "?provider=default,fips=yes" scores 1 against "fips=yes" and -1 against "provider=default".
int crvn_propq_score(const CRVN_PROP_LIST *query, const CRVN_PROP_LIST *definition)
{
    if (query == nullptr || definition == nullptr)
        return -1;
    int matches = 0;
    // Carried from clause to clause, since both lists ascend. A hit does not move it, so two query
    // clauses of one name meet the same definition clause.
    int from = 0;
    for (int i = 0; i < query->num_properties; i++) {
        const CRVN_PROP_CLAUSE &q = query->properties[i];
        if (q.oper == CRVN_PROPERTY_OVERRIDE)
            continue;
        if (clause_holds(q, find_name(definition, &from, q.name_idx)))
            matches++;
        else if (!q.optional)
            return -1;
    }
    return matches;
}

int crvn_propq_has_optional(const CRVN_PROP_LIST *list) { return list != nullptr && list->has_optional; }

// Returns 1 for fips, fips=yes and fips!=no, and 0 for ?fips, -fips and fips=1. The name is only
// looked up, so asking never adds it to the table.
int crvn_propq_is_enabled(CRVN_LIB_CTX *ctx, const char *name, const CRVN_PROP_LIST *list)
{
    if (list == nullptr)
        return 0;
    int idx = crvn_propname_intern(ctx, name, 0);
    if (idx == 0)
        return 0;
    int from = 0;
    const CRVN_PROP_CLAUSE *c = find_name(list, &from, idx);
    if (c == nullptr || c->optional || c->oper == CRVN_PROPERTY_OVERRIDE || c->type == CRVN_PROPERTY_TYPE_NUMBER)
        return 0;
    bool yes = c->type == CRVN_PROPERTY_TYPE_STRING && c->value == CRVN_PROPERTY_TRUE;
    return c->oper == CRVN_PROPERTY_OPER_EQ ? yes : !yes;
}
