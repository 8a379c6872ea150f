/*
 * The stages of CORVANE_init_crypto and the steps of CORVANE_cleanup that
 * belong to other families.  Each family plugs its function into the tables
 * in init_hooks.cc; a stage whose family has nothing to do yet has no entry.
 */
#ifndef CRVN_INTERNAL_INIT_HOOKS_H
#define CRVN_INTERNAL_INIT_HOOKS_H

#include "internal/cryptlib.h"

struct crvn_init_stage_hooks {
    int (*load_error_strings)(void);
    int (*add_all_ciphers)(void);
    int (*add_all_digests)(void);
    int (*load_config)(const CORVANE_INIT_SETTINGS *settings);
    int (*async_init)(void);
    int (*engine_load_software)(void);
    int (*engine_load_rdrand)(void);
    int (*engine_load_dynamic)(void);
    void (*engine_register_all_complete)(void);
};

/* Cleanup steps, in the order they must run.  NULL entries are skipped. */
struct crvn_cleanup_hooks {
    void (*zlib)(void);
    void (*async)(void);
    void (*error_strings)(void);
    void (*rand)(void);
    void (*config_modules)(void);
    void (*engines)(void);
    void (*store_loaders)(void);
    void (*bio_methods)(void);
    void (*evp_legacy_tables)(void);
    void (*objects)(void);
    void (*errors)(void);
    void (*trace)(void);
};

extern const crvn_init_stage_hooks crvn_init_stages;
extern const crvn_cleanup_hooks crvn_cleanup_steps;

/* Settings handed to the configuration stage. */
struct corvane_init_settings_st {
    char *filename;
    char *appname;
    unsigned long flags;
};

#endif
