#ifndef DAUBRICK_LATEUPCAST_H
#define DAUBRICK_LATEUPCAST_H

#include <atomic>

// Lets a lower folder reach an interface it declares through a pointer to a
// class of a higher folder that implements it, without seeing that class.
// The class installs the conversion where it is complete (in its
// constructor, so before any pointer to it can be handed down); everyone
// else only converts.
template <class Interface, class Class>
class LateUpcast
{
public:
    // Null for null.
    static Interface *of(Class *object) { return object ? s_upcast.load(std::memory_order_relaxed)(object) : nullptr; }
    static void install() { s_upcast.store(&upcast, std::memory_order_relaxed); }

private:
    // The conversion is code, not data, so it needs no ordering; atomic only
    // because a constructor may install it again while another thread
    // converts.
    static Interface *upcast(Class *object) { return object; }
    static inline std::atomic<Interface *(*)(Class *)> s_upcast{nullptr};
};

#endif
