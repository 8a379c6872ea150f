/*
 * zendle: a provider module with no algorithms.  It answers one parameter,
 * "greeting", built from what the core tells it, and publishes one reason
 * text.  It links against nothing of Corvane: everything it needs from the
 * core comes through the dispatch table handed to CRVN_provider_init.
 */
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include <corvane/core.h>
#include <corvane/core_dispatch.h>

#if defined(_WIN32)
#define ZENDLE_EXPORT __declspec(dllexport)
#else
#define ZENDLE_EXPORT __attribute__((visibility("default")))
#endif

/* Module-wide: every initialisation (one per library context) writes the
 * same functions, possibly from several threads at once. */
static _Atomic(CRVN_FUNC_core_gettable_params_fn *) c_gettable_params;
static _Atomic(CRVN_FUNC_core_get_params_fn *) c_get_params;

#define GREETING_SIZE 256

static const CRVN_PARAM greeting_param_types[] = {
    CRVN_PARAM_DEFN("greeting", CRVN_PARAM_TYPE_UTF8_STRING, NULL, 0),
    CRVN_PARAM_END,
};

static const CRVN_PARAM *zendle_gettable_params(void *provctx)
{
    (void)provctx;
    return greeting_param_types;
}

/* Cuts text to at most max bytes without splitting a UTF-8 sequence. */
static size_t utf8_cut(const char *text, size_t len, size_t max)
{
    if (len <= max)
        return len;
    while (max > 0 && ((unsigned char)text[max] & 0xC0) == 0x80)
        max--;
    return max;
}

/* The greeting for the provider whose handle is provctx, into buf; returns
 * its text, which is either buf or the configured greeting. */
static const char *make_greeting(void *provctx, char buf[GREETING_SIZE])
{
    /* The request lives on this call's stack: two threads asking at once
     * never share it. */
    const char *version = NULL, *name = NULL, *configured = NULL;
    CRVN_PARAM request[] = {
        CRVN_PARAM_DEFN("corvane-version", CRVN_PARAM_TYPE_UTF8_PTR, (void *)&version, 0),
        CRVN_PARAM_DEFN("provider-name", CRVN_PARAM_TYPE_UTF8_PTR, (void *)&name, 0),
        CRVN_PARAM_DEFN("greeting", CRVN_PARAM_TYPE_UTF8_PTR, (void *)&configured, 0),
        CRVN_PARAM_END,
    };
    CRVN_FUNC_core_get_params_fn *get_params = atomic_load_explicit(&c_get_params, memory_order_relaxed);
    if (get_params == NULL || !get_params((const CRVN_CORE_HANDLE *)provctx, request))
        return "Howdy stranger...";
    if (configured != NULL)
        return configured;
    int n = snprintf(buf, GREETING_SIZE, "Hello Corvane %.20s, greetings from %s!",
                     version != NULL ? version : "", name != NULL ? name : "");
    if (n < 0)
        return "Howdy stranger...";
    size_t len = utf8_cut(buf, (size_t)n, GREETING_SIZE - 1);
    buf[len] = '\0';
    return buf;
}

static int zendle_get_params(void *provctx, CRVN_PARAM params[])
{
    for (CRVN_PARAM *p = params; p != NULL && p->key != NULL; p++) {
        if (strcmp(p->key, "greeting") != 0)
            continue;
        char buf[GREETING_SIZE];
        const char *greeting = make_greeting(provctx, buf);
        size_t need = strlen(greeting) + 1;
        p->return_size = need;
        /* A record with no buffer only asks for the size. */
        if (p->data == NULL)
            continue;
        if (p->data_type != CRVN_PARAM_TYPE_UTF8_STRING || p->data_size < need)
            return 0;
        memcpy(p->data, greeting, need);
    }
    return 1;
}

static const CRVN_REASON_STRING reason_strings[] = {
    {1, "dummy reason string"},
    {0, NULL},
};

static const CRVN_REASON_STRING *zendle_get_reason_strings(void *provctx)
{
    (void)provctx;
    return reason_strings;
}

static const CRVN_DISPATCH zendle_dispatch_table[] = {
    {CRVN_FUNC_PROVIDER_GETTABLE_PARAMS, (void (*)(void))zendle_gettable_params},
    {CRVN_FUNC_PROVIDER_GET_PARAMS, (void (*)(void))zendle_get_params},
    {CRVN_FUNC_PROVIDER_GET_REASON_STRINGS, (void (*)(void))zendle_get_reason_strings},
    {0, NULL},
};

ZENDLE_EXPORT int CRVN_provider_init(const CRVN_CORE_HANDLE *handle, const CRVN_DISPATCH *in,
                                     const CRVN_DISPATCH **out, void **provctx);

int CRVN_provider_init(const CRVN_CORE_HANDLE *handle, const CRVN_DISPATCH *in, const CRVN_DISPATCH **out,
                       void **provctx)
{
    for (; in != NULL && in->function_id != 0; in++) {
        switch (in->function_id) {
        case CRVN_FUNC_CORE_GETTABLE_PARAMS:
            atomic_store_explicit(&c_gettable_params, CRVN_FUNC_core_gettable_params(in), memory_order_relaxed);
            break;
        case CRVN_FUNC_CORE_GET_PARAMS:
            atomic_store_explicit(&c_get_params, CRVN_FUNC_core_get_params(in), memory_order_relaxed);
            break;
        default:
            break;
        }
    }
    *provctx = (void *)handle;
    *out = zendle_dispatch_table;
    return 1;
}
