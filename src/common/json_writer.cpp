/*
 * Builds JSON text in one string as calls arrive. Every value call, and Key, goes through
 * BeforeValue, which writes a comma before each item of an open container but the first; hasItems_
 * holds one flag per open object or array. Key sets afterKey_, so the value after it gets no
 * comma. Callers must pair each Begin with its End and alternate Key and value inside objects; the
 * writer does not check this order.
 */
#include "common/json_writer.h"

#include <cmath>
#include <cstdio>

#include "common/number_format.h"

namespace orv {

void JsonWriter::BeforeValue() {
  // A value after a key takes no separator and leaves the container's flag as the key set it.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // At the top level, with no container open, values are written with no separator.
  if (!hasItems_.empty()) {
    if (hasItems_.back()) out_.push_back(',');
    hasItems_.back() = true;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  hasItems_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  out_.push_back('}');
  hasItems_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  hasItems_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  out_.push_back(']');
  hasItems_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  // The key is written through String, so it gets the comma and escaping of any value.
  String(key);
  out_.push_back(':');
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
  BeforeValue();
  out_.push_back('"');
  std::size_t i = 0;
  while (i < value.size()) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    // Accept well-formed UTF-8 sequences as they are; any other byte is taken as Latin-1.
    int extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
    // The whole sequence must fit in the string; a cut-off tail is escaped byte by byte below.
    if (extra > 0 && i + static_cast<std::size_t>(extra) < value.size()) {
      bool ok = true;
      for (std::size_t k = 1; ok && k <= static_cast<std::size_t>(extra); ++k)
        ok = (static_cast<unsigned char>(value[i + k]) & 0xC0) == 0x80;
      if (ok) {
        out_.append(value.substr(i, static_cast<std::size_t>(extra) + 1));
        i += static_cast<std::size_t>(extra) + 1;
        continue;
      }
    }
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out_ += buf;
        } else {
          out_.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out_.push_back('"');
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Float(float value) {
  // Null runs BeforeValue itself, so the comma is still written once.
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  out_ += FormatShortest(value);
  return *this;
}

JsonWriter& JsonWriter::Double(double value) {
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  out_ += FormatShortest(value);
  return *this;
}

JsonWriter& JsonWriter::FloatArray(std::span<const float> values) {
  BeginArray();
  for (float v : values) Float(v);
  return EndArray();
}

}  // namespace orv
