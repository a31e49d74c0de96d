// A counter raised for the length of a scope, also when the scope is left by
// an exception: "a handler is running", "the program is setting a text".
#pragma once

namespace vlmax {

class CountedScope {
 public:
  explicit CountedScope(int& counter) : counter_(counter) { ++counter_; }
  ~CountedScope() { --counter_; }
  CountedScope(const CountedScope&) = delete;
  CountedScope& operator=(const CountedScope&) = delete;

 private:
  int& counter_;
};

}  // namespace vlmax
