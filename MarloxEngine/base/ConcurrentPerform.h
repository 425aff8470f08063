#pragma once
// Runs a handful of independent jobs at the same time, one worker per job: the fan-out's writes,
// commits and read-backs on its members. Workers are kept for the life of the process and are
// named "ConcurrentWork". Any thread may call perform, several at once, also from inside a job.
#include <cstddef>
#include <functional>

namespace marlox::ConcurrentPerform {

// Name of every worker thread (the system allows 15 characters).
inline constexpr char workerThreadName[] = "ConcurrentWork";

// Calls work(i) once for every i below `count`, all at once: the calling thread takes job 0 and
// a worker each of the others (the caller takes back any job no worker has started, so it never
// waits for a worker to come free). Returns when every job has returned; then throws the failure
// of the lowest-numbered job that threw, if any.
void perform(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace marlox::ConcurrentPerform
