// Owned objects are made through SafeNew so that an allocation failure becomes a null pointer that
// the caller reports as a failed step, never an exception that unwinds through the toolkit.
#pragma once

#include <new>
#include <utility>

template <class T, class... Args>
T *SafeNew(Args &&...args) noexcept
{
    try {
        return new T(std::forward<Args>(args)...);
    } catch (...) {
        return nullptr;
    }
}

// Deletes and clears; a destructor that throws is swallowed like an allocation failure.
template <class T>
void SafeDelete(T *&p) noexcept
{
    try {
        delete p;
    } catch (...) {
    }
    p = nullptr;
}
