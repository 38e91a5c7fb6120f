#include "platform/hijos.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

void PrepararHijo(pid_t padre, bool grupoPropio, int mascara) {
  if (grupoPropio) ::setpgid(0, 0);
  if (mascara >= 0) ::umask(static_cast<mode_t>(mascara));
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before the line above: nobody would kill us.
  if (::getppid() != padre) ::_exit(127);
}

}  // namespace plat
