#pragma once
// Generation-checked references for anything that can outlive its target: a tween's target, a
// routine waiting on an object, a driver path held between commands. A Ref reads as null once
// the target is gone.

#include <cstdint>
#include <vector>

namespace platform {

class Trackable;

struct Handle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0; // 0 = no target
    friend bool operator==(Handle, Handle) = default;
};

// The table behind every Handle. Main thread only.
class HandleTable {
  public:
    static Handle add(Trackable* target);
    static void remove(Handle handle);
    static Trackable* get(Handle handle);
};

// Base of objects and components: registers itself in the table for as long as it lives.
class Trackable {
  public:
    Trackable() : m_handle(HandleTable::add(this)) {}
    Trackable(const Trackable&) = delete;
    Trackable& operator=(const Trackable&) = delete;
    virtual ~Trackable() { HandleTable::remove(m_handle); }
    Handle handle() const { return m_handle; }

  private:
    Handle m_handle;
};

template <class T> class Ref {
  public:
    using RefTarget = T;
    Ref() = default;
    Ref(T* target) : m_handle(target ? static_cast<const Trackable*>(target)->handle() : Handle{}) {}
    T* get() const { return static_cast<T*>(HandleTable::get(m_handle)); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    Handle handle() const { return m_handle; }

  private:
    Handle m_handle;
};

} // namespace platform
