#pragma once
// The program's windows, installed for as long as the object lives: the
// operator windows of the session's logic (progress banner, operator message
// window, script progress), the common look of the data layer's windows, the
// reconnection window, and the connection dialog with the session's error
// dialog and link opener. The program holds one for its whole run; a test
// holds one where it exercises the windows.

#include <memory>

namespace session {

class VentanasSesion {
 public:
  VentanasSesion();
  ~VentanasSesion();
  VentanasSesion(const VentanasSesion&) = delete;
  VentanasSesion& operator=(const VentanasSesion&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace session
