/* Export marking for the shared libraries.
 *
 * ZUVO_EXPORT(set) goes in front of every function that a deliverable exports; `set` names the
 * libraries that export it: OLM (libolmutil.so), MAKE (libzuvomake.so) or OLM_MAKE (both).
 * Each library compiles its sources with its own ZUVO_BUILD_* definition, so a function is
 * visible exactly in the libraries that its set names.  Everywhere else (the player, the
 * tests) the macro only gives the function C linkage.  Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_EXPORT_H
#define ZUVO_PLATFORM_EXPORT_H

#ifdef __cplusplus
#define ZUVO_EXTERN_C extern "C"
#else
#define ZUVO_EXTERN_C extern
#endif

#define ZUVO_VISIBLE __attribute__((visibility("default")))

#if defined(ZUVO_BUILD_OLMUTIL)
#define ZUVO_EXPORT_OLM ZUVO_VISIBLE
#define ZUVO_EXPORT_MAKE
#define ZUVO_EXPORT_OLM_MAKE ZUVO_VISIBLE
#elif defined(ZUVO_BUILD_ZUVOMAKE)
#define ZUVO_EXPORT_OLM
#define ZUVO_EXPORT_MAKE ZUVO_VISIBLE
#define ZUVO_EXPORT_OLM_MAKE ZUVO_VISIBLE
#else
#define ZUVO_EXPORT_OLM
#define ZUVO_EXPORT_MAKE
#define ZUVO_EXPORT_OLM_MAKE
#endif

#define ZUVO_EXPORT(set) ZUVO_EXTERN_C ZUVO_EXPORT_##set

#endif
