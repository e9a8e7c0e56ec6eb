// A small streaming JSON writer for the command-line tool's output. Floats are written in their shortest
// round-trip form so that they read back to the same float32 or float64.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view key);

  JsonWriter& String(std::string_view value);  // bytes that are not UTF-8 are written as \u00XX (Latin-1)
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  JsonWriter& Int(std::int64_t value);
  JsonWriter& Float(float value);    // shortest float32 round trip; non-finite values are written as null
  JsonWriter& Double(double value);  // shortest float64 round trip; non-finite values are written as null

  template <typename T>
  JsonWriter& IntArray(std::span<const T> values) {
    BeginArray();
    for (const T& v : values) Int(static_cast<std::int64_t>(v));
    return EndArray();
  }
  JsonWriter& FloatArray(std::span<const float> values);

  const std::string& str() const { return out_; }

 private:
  void BeforeValue();
  std::string out_;
  std::vector<bool> hasItems_;  // per open container: something already written in it
  bool afterKey_ = false;
};

}  // namespace orv
