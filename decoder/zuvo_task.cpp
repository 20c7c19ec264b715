/*
 * Keeps each task's mutex as a heap std::recursive_mutex behind the node's untyped pointer; lock
 * calls do nothing when the task or its mutex is null.
 */
#include "decoder/zuvo_task.h"

#include <mutex>
#include <new>

namespace {
std::recursive_mutex *mutex_of(ServiceTask *task) {
  return task ? static_cast<std::recursive_mutex *>(task->mutex) : nullptr;
}
}  // namespace

extern "C" int ServiceTaskMutexCreate(ServiceTask *task) {
  if (!task) return 0;
  // A second create keeps the existing mutex and reports success.
  if (task->mutex) return 1;
  // With nothrow, an allocation failure makes this return 0 instead of throwing to a C caller.
  task->mutex = new (std::nothrow) std::recursive_mutex;
  return task->mutex != nullptr;
}

extern "C" void ServiceTaskMutexDestroy(ServiceTask *task) {
  if (!task) return;
  delete mutex_of(task);
  task->mutex = nullptr;
}

extern "C" void ServiceTaskLock(ServiceTask *task) {
  if (std::recursive_mutex *m = mutex_of(task)) m->lock();
}

extern "C" int ServiceTaskTryLock(ServiceTask *task) {
  std::recursive_mutex *m = mutex_of(task);
  // With no mutex to take, the caller is told it holds the lock.
  return m ? (m->try_lock() ? 1 : 0) : 1;
}

extern "C" void ServiceTaskUnlock(ServiceTask *task) {
  if (std::recursive_mutex *m = mutex_of(task)) m->unlock();
}
