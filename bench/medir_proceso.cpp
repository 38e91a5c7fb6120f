// zq_medir_proceso PROGRAM [ARGS...]: runs the program and, when it ends,
// writes "ZQ_PROCESO <exit code> <peak resident KB> <wall seconds>" to
// standard error. The program's own output goes through untouched.
//
// The benchmarks start their children through this small process because
// the peak memory the kernel reports for a child never falls below that of
// the process it was started from: measured straight from the benchmark,
// every child would show at least the benchmark's own size.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zq_medir_proceso PROGRAM [ARGS...]\n");
    return 2;
  }
  const auto inicio = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int estado = 0;
  rusage uso{};
  if (wait4(pid, &estado, 0, &uso) != pid) return 2;
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  const int salida = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  std::fprintf(stderr, "ZQ_PROCESO %d %ld %.6f\n", salida, uso.ru_maxrss, segundos);
  return 0;
}
