// Platform reference counts shared by the callable wrappers.
#pragma once

#include <mutex>

class ref_count
{
public:
	explicit ref_count(void *pointer);

	/// 0 on success.
	int lock();
	int unLock();
	void *getPointer() const;
	/// Non-zero on success, 0 when the target is already gone.
	int inc_reference() const;
	/// References left.
	int dec_reference();

private:
	friend class RefCountManager;
	void rebind(void *pointer);

	std::mutex m_mutex;
	void *m_pPointer;
	mutable int m_nCount;
};

class RefCountManager
{
public:
	static RefCountManager &getInstance();

	/// A count bound to \a pointer and holding one reference.
	ref_count *retrieveRefCount(void *pointer, const char *typeName);
	/// Hands \a count back; it stays valid for an unLock that follows.
	void returnbackRefCount(ref_count *count, const char *typeName);
};
