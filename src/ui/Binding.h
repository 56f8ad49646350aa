#pragma once

#include <functional>
#include <memory>

// A two-way binding to a value that someone else owns: a reader and a writer. Widgets that
// must report their own state (shown, hovered) back to their owner hold one.
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    T value() const { return get ? get() : T{}; }
    void setValue(const T& newValue) const
    {
        if (set)
            set(newValue);
    }

    // A binding that always reads `value` and ignores writes.
    static Binding constant(T value)
    {
        return {[value] { return value; }, [](const T&) {}};
    }
    // A binding to a value kept by the binding itself (handy for owners without a model).
    static Binding stored(T initial)
    {
        auto box = std::make_shared<T>(initial);
        return {[box] { return *box; }, [box](const T& v) { *box = v; }};
    }
};
