/* The kit's start-up, called once by the generic input and by the still outputs before their
 * first kit call.  The kit needs none here; it is not one of the library's exports. */
#ifndef ZUVO_PLATFORM_IMAGEKIT_KIT_INIT_H
#define ZUVO_PLATFORM_IMAGEKIT_KIT_INIT_H

#ifdef __cplusplus
extern "C" {
#endif

/* 0 (IMAGEKIT_OK): nothing to start. */
int imagekitinit(void);

#ifdef __cplusplus
}
#endif

#endif
