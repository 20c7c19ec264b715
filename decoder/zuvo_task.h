/* The task node that a movie hangs on a service thread, and the task's own mutex.
 *
 * The node is embedded in the movie's record (the read-ahead task inside its reader, the
 * sound task at the end of ZuvoVideo).  The mutex is recursive: the thread that holds it may
 * take it again.  A node without a mutex (its task was never added to a thread) locks as a
 * no-op.  Compiles as C and as C++. */
#ifndef ZUVO_DECODER_TASK_H
#define ZUVO_DECODER_TASK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ServiceTask;
/* Urgency of the task's work in this pass; 0 = no work. */
typedef uint32_t (*ServiceTaskPriorityFn)(struct ServiceTask *task, uint32_t pass);
/* Runs one unit of the task's work. */
typedef void (*ServiceTaskWorkFn)(struct ServiceTask *task, uint32_t pass);

typedef struct ServiceTask {
  struct ServiceTask *next;          /* next task on the thread's list */
  void *mutex;                       /* the task's recursive mutex, or null */
  struct ServiceTask *order;         /* link of a pass's priority order */
  uint32_t priority;                 /* last value of the priority function */
  ServiceTaskPriorityFn priority_fn;
  ServiceTaskWorkFn work_fn;
} ServiceTask;

/* Creates the node's mutex (not owned); 1 on success. */
int ServiceTaskMutexCreate(ServiceTask *task);
/* Destroys the node's mutex and clears it; the mutex must not be held. */
void ServiceTaskMutexDestroy(ServiceTask *task);
/* Waits for the mutex; no-op without task or mutex. */
void ServiceTaskLock(ServiceTask *task);
/* 1 when the mutex was taken without waiting, or when the task or its mutex is absent. */
int ServiceTaskTryLock(ServiceTask *task);
/* Releases the mutex; no-op without task or mutex. */
void ServiceTaskUnlock(ServiceTask *task);

#ifdef __cplusplus
}
#endif

#endif
