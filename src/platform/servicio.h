#pragma once
// One way to replace a service of the program (the clock, the prompts, the
// process launcher, the network...): the service is an interface; the
// program's own implementation answers unless a ScopedService guard has
// installed another, and the guard puts the previous one back when it ends.
// Guards nest, so a test can replace a service that another test fixture has
// already replaced.
//
// A service declares its default by specialising DefaultService<I>::get() in
// its own .cpp, e.g.
//   template <> Clock& plat::DefaultService<Clock>::get() { static SystemClock c; return c; }
// and callers reach it with plat::Service<I>::get().

#include <utility>

namespace plat {

template <class I>
struct DefaultService {
  static I& get();
};

template <class I>
class ScopedService;

template <class I>
class Service {
 public:
  static I& get() {
    I* p = slot();
    return p ? *p : DefaultService<I>::get();
  }
  // True while some guard has replaced the program's implementation.
  static bool replaced() { return slot() != nullptr; }

 private:
  friend class ScopedService<I>;
  static I*& slot() {
    static I* p = nullptr;
    return p;
  }
};

template <class I>
class ScopedService {
 public:
  explicit ScopedService(I& impl) : previous_(std::exchange(Service<I>::slot(), &impl)) {}
  ~ScopedService() { Service<I>::slot() = previous_; }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  I* previous_;
};

}  // namespace plat
