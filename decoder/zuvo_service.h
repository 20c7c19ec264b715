/* Process-wide periodic service threads.
 *
 * A service thread wakes every period, asks each of its tasks how urgent its work is and runs
 * the most urgent task whose own mutex it can take without waiting, until no task has work.
 * The decoder keeps two: the I/O thread (read-ahead) and the sound thread (feeding the sound
 * outputs).  A thread exists only while it has tasks.  Compiles as C and as C++. */
#ifndef ZUVO_DECODER_SERVICE_H
#define ZUVO_DECODER_SERVICE_H

#include <stdint.h>

#include "decoder/zuvo_task.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  SERVICE_CREATED = 0,
  SERVICE_RUNNING = 1,
  SERVICE_HELD = 2,
  SERVICE_QUIT = 3,
  SERVICE_HOLD_REQUESTED = 4
};

typedef struct ServiceThread ServiceThread;

/* A suspended thread with period 1000 / |n| ms; negative n runs below normal priority.
 * Null when the thread cannot be created. */
ServiceThread *ServiceThreadCreate(int32_t n);
/* Runs a created thread, or releases a held one. */
void ServiceThreadStart(ServiceThread *thread);
/* Gives the node a new mutex and puts it at the head of the thread's list; 0 when the mutex
 * cannot be made (the node is then not added). */
int ServiceThreadAddTask(ServiceThread *thread, ServiceTask *task, ServiceTaskPriorityFn priority,
                         ServiceTaskWorkFn work);
/* Removes a movie's tasks (either thread may be null, a task without a mutex is not on a
 * list).  With destroy set, a thread left without tasks is destroyed: bit 0 of the result for
 * the I/O thread, bit 1 for the sound thread.  The tasks' mutexes are closed and cleared. */
uint32_t ServiceThreadRemoveTasks(ServiceThread *io, ServiceTask *io_task, ServiceThread *sound,
                                  ServiceTask *sound_task, int destroy);
/* Stops and frees a thread. */
void ServiceThreadDestroy(ServiceThread *thread);

/* Facts for tests and statistics. */
uint32_t ServiceThreadPeriod(const ServiceThread *thread);
uint32_t ServiceThreadTaskCount(const ServiceThread *thread);
uint32_t ServiceThreadPass(const ServiceThread *thread);
uint32_t ServiceThreadState(const ServiceThread *thread);
/* Threads that currently ask for the 1 ms timer resolution (one per live thread). */
int32_t ServiceTimerPeriodCount(void);

/* The decoder's two threads (null while absent). */
ServiceThread *ZuvoIoThread(void);
ServiceThread *ZuvoSoundThread(void);
/* Adds a movie's task to the sound thread (sound nonzero, period argument -13) or to the I/O
 * thread (period argument 5), creating and starting the thread when the process has none.
 * 0 when the thread or the task's mutex cannot be made: the movie then runs without it. */
int ZuvoServiceAddTask(int sound, ServiceTask *task, ServiceTaskPriorityFn priority,
                       ServiceTaskWorkFn work);
/* Removes a movie's tasks (a task without a mutex was never added) and destroys and forgets
 * a thread left without tasks. */
void ZuvoServiceRemoveTasks(ServiceTask *io_task, ServiceTask *sound_task);

#ifdef __cplusplus
}
#endif

#endif
