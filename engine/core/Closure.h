/*
 * Turns a pointer to an object plus one of its member functions into a copyable callback taking
 * one, two or three arguments; only the one-argument form can return a result. Bind builds a
 * ClosureDispMethod_* on the heap behind its abstract ClosureDispatcher_* base, and the Closure_*
 * holder owns it through ClosureHolder. Invoke forwards through the virtual call to the member
 * function. Copying a holder calls Clone, which builds a new dispatcher aimed at the same object
 * and method, while moving transfers the one dispatcher. Holders never own the bound object.
 */
#pragma once
// Callbacks bound to an object and one of its methods. A holder owns a heap
// dispatcher; copying a holder clones the dispatcher.
#include <memory>

namespace Orvel {

// Clone returns an independent copy, so holders can be copied without knowing the concrete type.
template <typename A>
class ClosureDispatcher_1 {
public:
    virtual ~ClosureDispatcher_1() = default;
    virtual void Invoke(A a) = 0;
    virtual std::unique_ptr<ClosureDispatcher_1> Clone() const = 0;
};

template <typename A, typename R>
class ClosureDispatcher_1R {
public:
    virtual ~ClosureDispatcher_1R() = default;
    virtual R Invoke(A a) = 0;
    virtual std::unique_ptr<ClosureDispatcher_1R> Clone() const = 0;
};

template <typename A, typename B>
class ClosureDispatcher_2 {
public:
    virtual ~ClosureDispatcher_2() = default;
    virtual void Invoke(A a, B b) = 0;
    virtual std::unique_ptr<ClosureDispatcher_2> Clone() const = 0;
};

template <typename A, typename B, typename C>
class ClosureDispatcher_3 {
public:
    virtual ~ClosureDispatcher_3() = default;
    virtual void Invoke(A a, B b, C c) = 0;
    virtual std::unique_ptr<ClosureDispatcher_3> Clone() const = 0;
};

template <typename Obj, typename A>
class ClosureDispMethod_1 : public ClosureDispatcher_1<A> {
public:
    using Method = void (Obj::*)(A);
    // Keeps the raw object pointer, so the object must outlive every copy of the closure that may
    // still be invoked.
    ClosureDispMethod_1(Obj* o, Method m) : object(o), method(m) {}
    void Invoke(A a) override { (object->*method)(a); }
    // The clone shares the object, so a call through either copy reaches the same instance.
    std::unique_ptr<ClosureDispatcher_1<A>> Clone() const override {
        return std::make_unique<ClosureDispMethod_1>(object, method);
    }

private:
    Obj* object;
    Method method;
};

template <typename Obj, typename A, typename R>
class ClosureDispMethod_1R : public ClosureDispatcher_1R<A, R> {
public:
    using Method = R (Obj::*)(A);
    ClosureDispMethod_1R(Obj* o, Method m) : object(o), method(m) {}
    R Invoke(A a) override { return (object->*method)(a); }
    std::unique_ptr<ClosureDispatcher_1R<A, R>> Clone() const override {
        return std::make_unique<ClosureDispMethod_1R>(object, method);
    }

private:
    Obj* object;
    Method method;
};

template <typename Obj, typename A, typename B>
class ClosureDispMethod_2 : public ClosureDispatcher_2<A, B> {
public:
    using Method = void (Obj::*)(A, B);
    ClosureDispMethod_2(Obj* o, Method m) : object(o), method(m) {}
    void Invoke(A a, B b) override { (object->*method)(a, b); }
    std::unique_ptr<ClosureDispatcher_2<A, B>> Clone() const override {
        return std::make_unique<ClosureDispMethod_2>(object, method);
    }

private:
    Obj* object;
    Method method;
};

template <typename Obj, typename A, typename B, typename C>
class ClosureDispMethod_3 : public ClosureDispatcher_3<A, B, C> {
public:
    using Method = void (Obj::*)(A, B, C);
    ClosureDispMethod_3(Obj* o, Method m) : object(o), method(m) {}
    void Invoke(A a, B b, C c) override { (object->*method)(a, b, c); }
    std::unique_ptr<ClosureDispatcher_3<A, B, C>> Clone() const override {
        return std::make_unique<ClosureDispMethod_3>(object, method);
    }

private:
    Obj* object;
    Method method;
};

// Holder: owns at most one dispatcher. Callers test IsSet before Invoke.
template <typename Dispatcher>
class ClosureHolder {
public:
    ClosureHolder() = default;
    explicit ClosureHolder(std::unique_ptr<Dispatcher> d) : dispatcher(std::move(d)) {}
    // An empty source gives an empty copy.
    ClosureHolder(const ClosureHolder& other) : dispatcher(other.dispatcher ? other.dispatcher->Clone() : nullptr) {}
    // A moved-from holder becomes unset, as a moved unique_ptr is null.
    ClosureHolder(ClosureHolder&&) noexcept = default;
    ClosureHolder& operator=(const ClosureHolder& other) {
        // Self-assignment is skipped; otherwise the old dispatcher is released as it is replaced.
        if (this != &other) dispatcher = other.dispatcher ? other.dispatcher->Clone() : nullptr;
        return *this;
    }
    ClosureHolder& operator=(ClosureHolder&&) noexcept = default;
    void Reset() { dispatcher.reset(); }
    bool IsSet() const { return dispatcher != nullptr; }

protected:
    std::unique_ptr<Dispatcher> dispatcher;
};

template <typename A>
class Closure_1 : public ClosureHolder<ClosureDispatcher_1<A>> {
public:
    using ClosureHolder<ClosureDispatcher_1<A>>::ClosureHolder;
    template <typename Obj>
    static Closure_1 Bind(Obj* o, void (Obj::*m)(A)) {
        // Obj is deduced from both arguments, so the pointer and the method must name the same
        // class.
        return Closure_1(std::make_unique<ClosureDispMethod_1<Obj, A>>(o, m));
    }
    // Requires IsSet, since the dispatcher is dereferenced without a check.
    void Invoke(A a) const { this->dispatcher->Invoke(a); }
};

template <typename A, typename R>
class Closure_1R : public ClosureHolder<ClosureDispatcher_1R<A, R>> {
public:
    using ClosureHolder<ClosureDispatcher_1R<A, R>>::ClosureHolder;
    template <typename Obj>
    static Closure_1R Bind(Obj* o, R (Obj::*m)(A)) {
        return Closure_1R(std::make_unique<ClosureDispMethod_1R<Obj, A, R>>(o, m));
    }
    // Returns whatever the bound method returns.
    R Invoke(A a) const { return this->dispatcher->Invoke(a); }
};

template <typename A, typename B>
class Closure_2 : public ClosureHolder<ClosureDispatcher_2<A, B>> {
public:
    using ClosureHolder<ClosureDispatcher_2<A, B>>::ClosureHolder;
    template <typename Obj>
    static Closure_2 Bind(Obj* o, void (Obj::*m)(A, B)) {
        return Closure_2(std::make_unique<ClosureDispMethod_2<Obj, A, B>>(o, m));
    }
    void Invoke(A a, B b) const { this->dispatcher->Invoke(a, b); }
};

template <typename A, typename B, typename C>
class Closure_3 : public ClosureHolder<ClosureDispatcher_3<A, B, C>> {
public:
    using ClosureHolder<ClosureDispatcher_3<A, B, C>>::ClosureHolder;
    template <typename Obj>
    static Closure_3 Bind(Obj* o, void (Obj::*m)(A, B, C)) {
        return Closure_3(std::make_unique<ClosureDispMethod_3<Obj, A, B, C>>(o, m));
    }
    void Invoke(A a, B b, C c) const { this->dispatcher->Invoke(a, b, c); }
};

}  // namespace Orvel
