/*
 * Reads, checks and writes calibrations as XML through pugixml. Parsing is a chain of helpers that
 * throw a Fail carrying the reason as soon as a check refuses. ParseCalibration is the only place
 * that catches it, along with memory exhaustion, and turns it into nullopt plus a message. Writing
 * builds the same element tree back from a Calibration. CalibrationProblem checks a calibration in
 * memory by writing it and parsing the text again, so reading and consistency checking share one
 * set of rules.
 */
#include "plastic/calibration.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "plastic/engine_axis.h"

namespace orv {
namespace {

constexpr int kFormatVersion = 1;
constexpr std::size_t kMaxClassNameBytes = 255;  // the engines hand names over in 256-byte buffers
// 64 << 20 is 67,108,864 numbers, the most one matrix may declare.
constexpr std::int64_t kMaxMatrixValues = 64ll << 20;

struct Fail {
  std::string why;
};

// Throwing lets every helper return its value directly; the exception leaves through Parse and is
// caught in ParseCalibration.
[[noreturn]] void Refuse(std::string why) { throw Fail{std::move(why)}; }

// Builds the path of an element for messages, such as "/calibration/projection/weights", by
// walking up the parents until the document node.
std::string ElementPath(const pugi::xml_node& node) {
  std::string path;
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
    path = "/" + std::string(n.name()) + path;
  return path;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A whole number attribute, strictly decimal.
std::int64_t IntAttribute(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) Refuse(ElementPath(node) + " lacks the attribute " + name + ".");
  const std::string_view text = a.value();
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars accepts neither spaces nor a leading plus, and the end check refuses trailing text,
  // so "12 " and "12abc" are refused while "-3" passes.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    Refuse(ElementPath(node) + ": " + name + " is not a whole number (" + std::string(text) + ").");
  return v;
}

// The numbers of an element's text, as many as it holds (never more than the text has room for); each must be a
// finite decimal number.
std::vector<double> Numbers(const pugi::xml_node& node) {
  const std::string_view text = node.child_value();
  std::vector<double> values;
  std::size_t i = 0;
  // Splits the text on spaces, tabs and line breaks; each token must be entirely one number in
  // from_chars' format.
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i == text.size()) break;
    std::size_t j = i;
    while (j < text.size() && !IsSpace(text[j])) ++j;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + j, v);
    // from_chars reads "inf" and "nan" as values, which isfinite then refuses. The token quoted in
    // the message is cut at 40 characters.
    if (ec != std::errc() || end != text.data() + j || !std::isfinite(v))
      Refuse(ElementPath(node) + ": value " + std::to_string(values.size()) + " is not a finite number (" +
             std::string(text.substr(i, std::min<std::size_t>(j - i, 40))) + ").");
    values.push_back(v);
    i = j;
  }
  return values;
}

pugi::xml_node Child(const pugi::xml_node& node, const char* name) {
  const pugi::xml_node c = node.child(name);
  if (!c) Refuse(ElementPath(node) + " lacks the element " + name + ".");
  return c;
}

// A vector element with a declared count that must be what it holds.
std::vector<double> Vector(const pugi::xml_node& node, std::int64_t expected) {
  const std::int64_t count = IntAttribute(node, "count");
  std::vector<double> values = Numbers(node);
  // The declared count is compared with the numbers actually read, so the count by itself never
  // sizes anything. An expected value of -1 leaves the length free.
  if (count != static_cast<std::int64_t>(values.size()))
    Refuse(ElementPath(node) + " declares " + std::to_string(count) + " values and holds " +
           std::to_string(values.size()) + ".");
  if (expected >= 0 && count != expected)
    Refuse(ElementPath(node) + " has " + std::to_string(count) + " values where " + std::to_string(expected) +
           " belong.");
  return values;
}

DenseMatrix Matrix(const pugi::xml_node& node, std::int64_t rows, std::int64_t cols) {
  const std::int64_t r = IntAttribute(node, "rows");
  const std::int64_t c = IntAttribute(node, "cols");
  // Each side is bounded before the product is taken, so r * c stays far inside int64: at most
  // 2^26 x 2^26 = 2^52.
  if (r < 1 || c < 1 || r > kMaxMatrixValues || c > kMaxMatrixValues || r * c > kMaxMatrixValues)
    Refuse(ElementPath(node) + ": " + std::to_string(r) + " x " + std::to_string(c) + " is not a matrix size.");
  // A negative rows or cols argument accepts any size on that side.
  if ((rows >= 0 && r != rows) || (cols >= 0 && c != cols))
    Refuse(ElementPath(node) + " is " + std::to_string(r) + " x " + std::to_string(c) + " where " +
           std::to_string(rows) + " x " + std::to_string(cols) + " belongs.");
  DenseMatrix m;
  m.values = Numbers(node);
  if (static_cast<std::int64_t>(m.values.size()) != r * c)
    Refuse(ElementPath(node) + " declares " + std::to_string(r * c) + " values and holds " +
           std::to_string(m.values.size()) + ".");
  // Both sides are at most 67,108,864 here, which fits in int32.
  m.rows = static_cast<std::int32_t>(r);
  m.cols = static_cast<std::int32_t>(c);
  return m;
}

double Scalar(const pugi::xml_node& node) {
  const std::vector<double> v = Numbers(node);
  if (v.size() != 1) Refuse(ElementPath(node) + " must hold one number.");
  return v[0];
}

Calibration Parse(std::string_view xml) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) Refuse(std::string("not well-formed XML: ") + parsed.description() + ".");
  const pugi::xml_node root = doc.child("calibration");
  if (!root) Refuse("the root element is not <calibration>.");
  // The format is checked first, so a file of another format is refused for that reason and not
  // for a later mismatch.
  if (IntAttribute(root, "format") != kFormatVersion)
    Refuse("the calibration format is not " + std::to_string(kFormatVersion) + ".");
  Calibration c;
  const auto family = CalibrationFamilyOfKey(root.attribute("family").value());
  // A missing family attribute reads as an empty value and is refused as unknown.
  if (!family) Refuse(std::string("unknown family \"") + root.attribute("family").value() + "\".");
  c.family = *family;
  // The model description is optional; a missing <model> gives an empty text.
  c.model = root.child("model").child_value();

  // Axis: rising finite wavelengths.
  const pugi::xml_node axis = Child(root, "axis");
  const std::int64_t axisCount = IntAttribute(axis, "count");
  // The count is bounded before Vector reads any numbers, and Vector then demands exactly that
  // many.
  if (axisCount < 2 || axisCount > kMaxEngineAxisLength)
    Refuse("the axis has " + std::to_string(axisCount) + " points; 2 to " + std::to_string(kMaxEngineAxisLength) +
           " are accepted.");
  c.axis = Vector(axis, axisCount);
  for (std::size_t i = 1; i < c.axis.size(); ++i)
    if (!(c.axis[i] > c.axis[i - 1])) Refuse("the axis does not rise at point " + std::to_string(i) + ".");
  const std::int32_t length = c.axisLength();

  // Classes: the declared count must be the number of <class> elements present.
  const pugi::xml_node classes = Child(root, "classes");
  const std::int64_t classCount = IntAttribute(classes, "count");
  std::int64_t present = 0;
  for (pugi::xml_node k = classes.child("class"); k; k = k.next_sibling("class")) ++present;
  // The <class> elements are counted first, so the declared count is never trusted to size the
  // names.
  if (classCount != present)
    Refuse("<classes> declares " + std::to_string(classCount) + " classes and holds " + std::to_string(present) + ".");
  if (classCount < 1 || classCount > kMaxEngineClasses)
    Refuse("a model has 1 to " + std::to_string(kMaxEngineClasses) + " classes, not " + std::to_string(classCount) +
           ".");
  for (pugi::xml_node k = classes.child("class"); k; k = k.next_sibling("class")) {
    const pugi::xml_attribute name = k.attribute("name");
    if (!name) Refuse("a <class> lacks its name.");
    std::string n = name.value();
    if (n.size() > kMaxClassNameBytes)
      Refuse("a class name is longer than " + std::to_string(kMaxClassNameBytes) + " bytes.");
    c.classNames.push_back(std::move(n));
  }
  const std::int32_t classesN = c.classCount();

  const pugi::xml_node pre = Child(root, "pretreatment");
  const std::int64_t snv = IntAttribute(pre, "snv");
  if (snv != 0 && snv != 1) Refuse("<pretreatment> snv must be 0 or 1.");
  c.snv = snv == 1;
  const std::int64_t window = IntAttribute(pre, "derivative");
  // Example: with 5 axis points, windows 0, 3 and 5 pass; 4 is refused as even and 7 because it
  // exceeds the axis.
  if (window != 0 && (window < 3 || window % 2 == 0 || window > kMaxDerivativeWindow || window > length))
    Refuse("<pretreatment> derivative must be 0 or an odd window of 3 to " + std::to_string(kMaxDerivativeWindow) +
           " points within the axis.");
  c.derivativeWindow = static_cast<std::int32_t>(window);

  std::int32_t dimension = length;
  // Without <projection>, centre and projection stay empty and z keeps the axis length as its
  // dimension.
  if (const pugi::xml_node projection = root.child("projection")) {
    c.centre = Vector(Child(projection, "centre"), length);
    // The weights need one row per axis point; their column count becomes the dimension that the
    // discriminant is checked against.
    c.projection = Matrix(Child(projection, "weights"), length, -1);
    if (c.projection.cols > length) Refuse("the projection has more components than axis points.");
    dimension = c.projection.cols;
  }

  const pugi::xml_node disc = Child(root, "discriminant");
  const std::string kind = disc.attribute("kind").value();
  if (kind == "linear") {
    c.quadratic = false;
    // A linear model needs one row of dimension coefficients and one intercept per class.
    c.coefficients = Matrix(Child(disc, "coefficients"), classesN, dimension);
    c.intercepts = Vector(Child(disc, "intercepts"), classesN);
  } else if (kind == "quadratic") {
    c.quadratic = true;
    std::int64_t n = 0;
    for (pugi::xml_node k = disc.child("class"); k; k = k.next_sibling("class")) ++n;
    if (n != classesN)
      Refuse("the quadratic discriminant has " + std::to_string(n) + " classes where " + std::to_string(classesN) +
             " belong.");
    // The total size of all factor matrices is bounded, computed in 64 bits, before any class is
    // read.
    if (static_cast<std::int64_t>(dimension) * dimension * classesN > kMaxMatrixValues)
      Refuse("the quadratic discriminant is too large.");
    // Classes are read in document order, so perClass[i] pairs with classNames[i] by position
    // alone.
    for (pugi::xml_node k = disc.child("class"); k; k = k.next_sibling("class")) {
      QuadraticClass q;
      q.mean = Vector(Child(k, "mean"), dimension);
      q.factor = Matrix(Child(k, "factor"), dimension, dimension);
      q.constant = Scalar(Child(k, "constant"));
      c.perClass.push_back(std::move(q));
    }
  } else {
    Refuse("<discriminant> kind must be linear or quadratic.");
  }
  return c;
}

// Shortest round-trip text of a double.
void AppendNumber(std::string& out, double v) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  // A failed conversion appends nothing; 32 characters hold the shortest form of any double.
  out.append(buf, ec == std::errc() ? end : buf);
}

std::string VectorText(const std::vector<double>& v) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s += ' ';
    AppendNumber(s, v[i]);
  }
  return s;
}

// One row of the matrix a line, so that a file reads like the matrix it holds.
std::string MatrixText(const DenseMatrix& m, const std::string& indent) {
  std::string s = "\n";
  for (std::int32_t r = 0; r < m.rows; ++r) {
    s += indent;
    for (std::int32_t c = 0; c < m.cols; ++c) {
      if (c > 0) s += ' ';
      AppendNumber(s, m.at(r, c));
    }
    s += '\n';
  }
  // The text ends with a line break and the indent shortened by two, so the closing tag lines up
  // with its element. With "      ", the rows sit six spaces in and </weights> sits four, matching
  // the two-space indent used by save.
  return s + indent.substr(0, indent.size() >= 2 ? indent.size() - 2 : 0);
}

void SetVector(pugi::xml_node node, const std::vector<double>& v) {
  node.append_attribute("count") = static_cast<long long>(v.size());
  node.text().set(VectorText(v).c_str());
}

void SetMatrix(pugi::xml_node node, const DenseMatrix& m, const std::string& indent) {
  node.append_attribute("rows") = m.rows;
  node.append_attribute("cols") = m.cols;
  node.text().set(MatrixText(m, indent).c_str());
}

}  // namespace

std::string_view CalibrationFamilyKey(CalibrationFamily family) {
  switch (family) {
    case CalibrationFamily::kKq:
      return "kq";
    case CalibrationFamily::kEv:
      return "ev";
    case CalibrationFamily::kEv2:
      return "ev2";
  }
  // Reached only by a value outside the three enumerators.
  return "ev";
}

std::optional<CalibrationFamily> CalibrationFamilyOfKey(std::string_view key) {
  if (key == "kq") return CalibrationFamily::kKq;
  if (key == "ev") return CalibrationFamily::kEv;
  if (key == "ev2") return CalibrationFamily::kEv2;
  return std::nullopt;
}

std::optional<Calibration> ParseCalibration(std::string_view xml, std::string* error) {
  try {
    return Parse(xml);
  } catch (const Fail& f) {
    if (error != nullptr) *error = "The calibration is refused: " + f.why;
  } catch (const std::bad_alloc&) {
    if (error != nullptr) *error = "The calibration is refused: not enough memory.";
  }
  return std::nullopt;
}

std::optional<Calibration> ReadCalibration(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  // file_size is queried first. An error from it, or a path that is not a regular file, gives the
  // same "cannot be read" message.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    if (error != nullptr) *error = "The calibration " + path.string() + " cannot be read.";
    return std::nullopt;
  }
  // The size cap is applied before the buffer is allocated.
  if (size > kMaxCalibrationBytes) {
    if (error != nullptr) *error = "The calibration " + path.string() + " is too large.";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  // The whole file is read into a buffer of exactly its size; a short read counts as unreadable.
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) {
    if (error != nullptr) *error = "The calibration " + path.string() + " cannot be read.";
    return std::nullopt;
  }
  return ParseCalibration(text, error);
}

std::string CalibrationXml(const Calibration& c) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("calibration");
  root.append_attribute("format") = kFormatVersion;
  root.append_attribute("family") = std::string(CalibrationFamilyKey(c.family)).c_str();
  root.append_child("model").text().set(c.model.c_str());
  SetVector(root.append_child("axis"), c.axis);
  pugi::xml_node classes = root.append_child("classes");
  classes.append_attribute("count") = static_cast<long long>(c.classNames.size());
  for (const std::string& n : c.classNames) classes.append_child("class").append_attribute("name") = n.c_str();
  pugi::xml_node pre = root.append_child("pretreatment");
  pre.append_attribute("snv") = c.snv ? 1 : 0;
  pre.append_attribute("derivative") = c.derivativeWindow;
  // A projection is written only when it has rows, matching Parse, which treats <projection> as
  // optional.
  if (c.projection.rows > 0) {
    pugi::xml_node projection = root.append_child("projection");
    SetVector(projection.append_child("centre"), c.centre);
    SetMatrix(projection.append_child("weights"), c.projection, "      ");
  }
  pugi::xml_node disc = root.append_child("discriminant");
  disc.append_attribute("kind") = c.quadratic ? "quadratic" : "linear";
  if (!c.quadratic) {
    SetMatrix(disc.append_child("coefficients"), c.coefficients, "      ");
    SetVector(disc.append_child("intercepts"), c.intercepts);
  } else {
    for (const QuadraticClass& q : c.perClass) {
      pugi::xml_node k = disc.append_child("class");
      SetVector(k.append_child("mean"), q.mean);
      SetMatrix(k.append_child("factor"), q.factor, "        ");
      std::string constant;
      AppendNumber(constant, q.constant);
      k.append_child("constant").text().set(constant.c_str());
    }
  }
  std::ostringstream out;
  // Each level is indented by two spaces; the indents passed to SetMatrix are chosen to fit this.
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

std::string CalibrationProblem(const Calibration& c) {
  std::string error;
  // Because the check goes through the text, a non-finite number is written as text that Numbers
  // refuses, and it is caught here just as it would be in a file.
  if (ParseCalibration(CalibrationXml(c), &error)) return {};
  return error;
}

}  // namespace orv
