/* The hash table's record, shared by its operations and its printers. */
#ifndef CRVN_LHASH_LOCAL_H
#define CRVN_LHASH_LOCAL_H

#include <corvane/lhash.h>

struct crvn_lhash_node {
    void *data;
    crvn_lhash_node *next;
    unsigned long hash;
};

struct corvane_lhash_st {
    crvn_lhash_node **b;
    CORVANE_LH_COMPFUNC comp;
    CORVANE_LH_HASHFUNC hash;
    CORVANE_LH_COMPFUNC_THUNK comp_thunk; /* set by typed tables only */
    CORVANE_LH_HASHFUNC_THUNK hash_thunk;
    unsigned int num_nodes;       /* buckets in use */
    unsigned int num_alloc_nodes; /* bucket slots allocated */
    unsigned int p;               /* next bucket to split */
    unsigned int pmax;            /* buckets at the start of this doubling */
    unsigned long up_load;        /* loads: 256 = one item per bucket */
    unsigned long down_load;
    unsigned long num_items;

    unsigned long num_expands;
    unsigned long num_expand_reallocs;
    unsigned long num_contracts;
    unsigned long num_contract_reallocs;
    unsigned long num_hash_calls;
    unsigned long num_comp_calls;
    unsigned long num_insert;
    unsigned long num_replace;
    unsigned long num_delete;
    unsigned long num_no_delete;
    unsigned long num_retrieve;
    unsigned long num_retrieve_miss;
    unsigned long num_hash_comps;

    int error;
};

#endif
