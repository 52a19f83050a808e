// Ownership of registrations. A component owns every listener, timer, frame and subscription it
// makes as a Registration, which cancels itself when destroyed; no callback may run after its
// owner is gone. Completions that cannot be cancelled check a Liveness token instead.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace lanternby {

// A move-only handle that runs its cancel operation exactly once: on reset() or destruction.
class [[nodiscard]] Registration {
 public:
  Registration() = default;
  explicit Registration(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
  Registration(Registration&& other) noexcept : m_cancel(std::exchange(other.m_cancel, nullptr)) {}
  Registration& operator=(Registration&& other) noexcept {
    if (this != &other) {
      reset();
      m_cancel = std::exchange(other.m_cancel, nullptr);
    }
    return *this;
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() { reset(); }

  void reset() {
    if (auto cancel = std::exchange(m_cancel, nullptr)) cancel();
  }
  // Forget the registration without cancelling it (it then lives as long as its target).
  void release() { m_cancel = nullptr; }
  bool active() const { return static_cast<bool>(m_cancel); }

 private:
  std::function<void()> m_cancel;
};

// A bag of registrations owned together; cancelled in reverse order of adding.
class Registrations {
 public:
  Registrations() = default;
  Registrations(Registrations&&) = default;
  Registrations& operator=(Registrations&&) = default;
  ~Registrations() { clear(); }

  void add(Registration registration) {
    if (registration.active()) m_items.push_back(std::move(registration));
  }
  Registrations& operator+=(Registration registration) {
    add(std::move(registration));
    return *this;
  }
  void clear() {
    while (!m_items.empty()) {
      auto last = std::move(m_items.back());
      m_items.pop_back();
      last.reset();
    }
  }
  bool empty() const { return m_items.empty(); }

 private:
  std::vector<Registration> m_items;
};

// A token that tells an asynchronous completion whether its owner still lives.
//   m_alive = Liveness::create();  ... later, in a callback:  if (!alive.isAlive()) return;
class Liveness {
 public:
  class Token {
   public:
    bool isAlive() const { return !m_flag.expired(); }

   private:
    friend class Liveness;
    explicit Token(std::weak_ptr<bool> flag) : m_flag(std::move(flag)) {}
    std::weak_ptr<bool> m_flag;
  };

  Liveness() : m_flag(std::make_shared<bool>(true)) {}
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;
  Token token() const { return Token(m_flag); }
  // Invalidate every token handed out so far (e.g. when a generation ends).
  void renew() { m_flag = std::make_shared<bool>(true); }

 private:
  std::shared_ptr<bool> m_flag;
};

}  // namespace lanternby
