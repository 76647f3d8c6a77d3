// Windows only. RAII owners for kernel handles and other Win32 resources.
#pragma once

#include <windows.h>

#include <utility>

namespace ta {

// Owns a resource that `Close` releases; `Invalid` is the "no resource" value.
template <class T, auto Close, T Invalid>
class UniqueResource {
 public:
  UniqueResource() = default;
  explicit UniqueResource(T value) : value_(value) {}
  UniqueResource(UniqueResource&& o) noexcept : value_(std::exchange(o.value_, Invalid)) {}
  UniqueResource& operator=(UniqueResource&& o) noexcept {
    if (this != &o) reset(std::exchange(o.value_, Invalid));
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  ~UniqueResource() { reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != Invalid; }
  T release() { return std::exchange(value_, Invalid); }
  void reset(T value = Invalid) {
    if (value_ != Invalid) Close(value_);
    value_ = value;
  }
  // For out-parameters: releases what is held and returns the slot to fill.
  T* put() {
    reset();
    return &value_;
  }

 private:
  T value_ = Invalid;
};

inline void closeHandle(HANDLE h) { ::CloseHandle(h); }

// Handles whose "none" is nullptr (processes, threads, events, jobs, pipes).
using UniqueHandle = UniqueResource<HANDLE, closeHandle, nullptr>;

// Handles whose "none" is INVALID_HANDLE_VALUE (files from CreateFile).
class UniqueFile {
 public:
  UniqueFile() = default;
  explicit UniqueFile(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  HANDLE get() const { return h_.get(); }
  explicit operator bool() const { return static_cast<bool>(h_); }
  void reset() { h_.reset(); }

 private:
  UniqueHandle h_;
};

}  // namespace ta
