// Reference-counted callables handed to the platform thread.
#pragma once

#include <typeinfo>

#include "diag/KRRuntimeError.h"
#include "platform/RefCount.h"

// Wraps a plain function or a bound member function in one copyable callable. A function<R> puts a
// function_obj for its callable on the heap and holds it through a SafePointer, so copying the
// function adds a reference instead of cloning the callable, and a call dispatches through the
// virtual operator() of this base. The ref_count shared by the copies decides which of them
// deletes the target: the one whose release brings it to zero.
template <typename R> class function_obj_base
{
public:
	virtual ~function_obj_base() = default;
	virtual R operator()() = 0;
};

/// A member function taking nothing, bound to its object.
template <typename R, typename T> struct bind_funcobj0 {
	R (T::*member)();
	T *object;
};

template <typename R, typename F> class function_obj;

template <typename R> class function_obj<R, R (*)()> : public function_obj_base<R>
{
public:
	explicit function_obj(R (*fn)()) : m_fn(fn) { }
	R operator()() override { return m_fn(); }

private:
	R (*m_fn)();
};

template <typename R, typename T>
class function_obj<R, bind_funcobj0<R, T>> : public function_obj_base<R>
{
public:
	explicit function_obj(const bind_funcobj0<R, T> &bound) : m_bound(bound) { }
	R operator()() override { return (m_bound.object->*m_bound.member)(); }

private:
	// Holds only a raw object pointer and owns nothing, so the object must outlive each call made
	// through the function.
	bind_funcobj0<R, T> m_bound;
};

class BaseSafePointer
{
public:
	virtual ~BaseSafePointer() = default;
};

/// Shares one heap target between copies through a platform count.
template <typename T> class SafePointer : public BaseSafePointer
{
public:
	explicit SafePointer(T *target) : m_pTarget(target), m_pCount(nullptr)
	{
		if (!m_pTarget)
			throw_error("Construct from NULL original pointer");
		m_pCount = RefCountManager::getInstance().retrieveRefCount(m_pTarget, typeName());
	}

	SafePointer(const SafePointer &other) : m_pTarget(nullptr), m_pCount(nullptr)
	{
		if (!other.m_pTarget)
			throw_error("Construct from NULL <T>pointer");
		// Runs before the members are copied, so they are set only once the reference has been
		// taken.
		other.inc_reference();
		m_pTarget = other.m_pTarget;
		m_pCount = other.m_pCount;
	}

	SafePointer &operator=(const SafePointer &) = delete;

	// A count that no longer matches its target ends the process: the wrapper's errors
	// are never caught inside the library.
	// NOLINTNEXTLINE(bugprone-exception-escape)
	~SafePointer() override { dec_reference(); }

	// Locks the count, checks that it still belongs to this target and adds one reference. Each
	// failure past a successful lock unlocks before it throws, or the other copies would find the
	// mutex still held.
	void inc_reference() const
	{
		if (!m_pCount)
			throw_error2("Already destructed 1");
		if (m_pCount->lock() != 0)
			throw_error2("Already destructed 2");
		if (m_pCount->getPointer() != m_pTarget) {
			m_pCount->unLock();
			throw KRRuntimeError(std::string("not valid pointer in inc_reference "));
		}
		if (m_pCount->inc_reference() == 0) {
			m_pCount->unLock();
			throw_error2("Already destructed 3");
		}
		m_pCount->unLock();
	}

	void dec_reference()
	{
		// The target is null once this object has released the last reference, so a repeated call
		// does nothing.
		if (!m_pTarget)
			return;
		ref_count *count = m_pCount;
		count->lock();
		if (count->getPointer() != m_pTarget) {
			count->unLock();
			throw KRRuntimeError(std::string("not valid pointer in dec_reference"));
		}
		// With two copies, the first release leaves 1 and deletes nothing; the second reaches 0
		// and deletes the target.
		if (count->dec_reference() == 0) {
			delete m_pTarget;
			m_pTarget = nullptr;
			RefCountManager::getInstance().returnbackRefCount(count, typeName());
		}
		count->unLock();
	}

	T *get() const { return m_pTarget; }

private:
	static const char *typeName() { return typeid(function_obj_base<int>).name(); }

	T *m_pTarget;
	ref_count *m_pCount;
};

template <typename R> class function
{
public:
	explicit function(R (*fn)()) : m_ptr(new function_obj<R, R (*)()>(fn)) { }

	template <typename T>
	explicit function(const bind_funcobj0<R, T> &bound)
		: m_ptr(new function_obj<R, bind_funcobj0<R, T>>(bound))
	{
	}

	R operator()() const { return (*m_ptr.get())(); }

private:
	SafePointer<function_obj_base<R>> m_ptr;
};

/// Binds \a member to \a object for a function<R>.
template <typename R, typename T> bind_funcobj0<R, T> bind(R (T::*member)(), T *object)
{
	return { member, object };
}
