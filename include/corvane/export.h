#ifndef CORVANE_EXPORT_H
#define CORVANE_EXPORT_H

/* One macro marks every public function of libcrvcore; everything else is
 * hidden.  CRVN_STATIC_LINK is set by consumers of the static archive. */
#if defined(CRVN_STATIC_LINK)
#define CRVN_EXPORT
#elif defined(_WIN32)
#if defined(CRVN_BUILDING_CORE)
#define CRVN_EXPORT __declspec(dllexport)
#else
#define CRVN_EXPORT __declspec(dllimport)
#endif
#else
#define CRVN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define CRVN_BEGIN_C extern "C" {
#define CRVN_END_C }
#else
#define CRVN_BEGIN_C
#define CRVN_END_C
#endif

#endif
