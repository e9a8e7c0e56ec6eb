// orvalen-cli union FILE.sch S L [--member I]
// orvalen-cli union FILE.sch --cube OUT.f32 [--member I]
// Loads a container and gives the union spectrum (400..1700 nm in 5 nm steps) of pixel (S, L) of member I
// (default 0), with where the point lies in every member; or the union of every pixel of member I, lines then
// samples, as 261 float32 (little-endian) each, -1 outside the common area.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "image/export_file.h"
#include "sif/sif_container.h"
#include "sif/spectral_image.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "union FILE.sch S L [--member I] | union FILE.sch --cube OUT.f32 [--member I]";

// write may write fewer bytes than asked, so the loop advances through the buffer until it is
// done. An EINTR is retried; any other error, or a write of zero bytes, gives false.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Returns 2 so that callers can write "return Usage(err)".
int Usage(std::ostream& err) {
  err << "usage: orvalen-cli " << kUsage << "\n";
  return 2;
}

// Every pixel of the member, through a temporary file renamed over OUT when complete.
int WriteCube(const TSifContainer& c, int member, const TSifContainer::UnionMembers& chosen,
              const std::filesystem::path& target, std::ostream& out, std::ostream& err) {
  // The cube is built one image line at a time: for each pixel, kUnionPoints floats go into the
  // line buffer, and the whole line is written before the next one starts. Only one line is held
  // in memory.
  const SpectralImage& image = *c.member(member).image;
  auto staged = StagedFile::Create(target);
  if (!staged) {
    err << CannotCreateMessage(target) << "\n";
    return 1;
  }
  const std::size_t samples = static_cast<std::size_t>(image.samples());
  std::vector<float> line(samples * kUnionPoints);
  std::array<double, kUnionPoints> values{};
  std::string message;
  for (int l = 0; l < image.lines(); ++l) {
    for (int s = 0; s < image.samples(); ++s) {
      // Locate turns the member's pixel into container coordinates (dx, dy), the same coordinates
      // UnionAt and MemberPixel use for every member.
      const auto loc = c.Locate(&image, s, l);
      // Only kUnreadable stops the run. Every other status still stores whatever values UnionAt
      // left in the array.
      if (c.UnionAt(chosen, loc.dx, loc.dy, values, &message) == TSifContainer::UnionStatus::kUnreadable) {
        err << "Pixel (" << s << ", " << l << ") of member " << member << ": " << message << "\n";
        return 1;
      }
      float* dst = line.data() + static_cast<std::size_t>(s) * kUnionPoints;
      for (int j = 0; j < kUnionPoints; ++j) dst[j] = static_cast<float>(values[j]);
    }
    // The floats are written as raw host bytes, so the build refuses hosts that are not
    // little-endian and the file layout stays the same.
    static_assert(std::endian::native == std::endian::little, "the cube is written in host order");
    // Each write is samples × kUnionPoints × 4 bytes. With 640 samples and 261 points, that is
    // 668160 bytes per line.
    if (!WriteAll(staged->fd(), reinterpret_cast<const std::uint8_t*>(line.data()), line.size() * sizeof(float))) {
      err << kDataNotSavedText << "\n";
      return 1;
    }
  }
  // Commit is the step that puts the staged file in place of OUT. The early returns above never
  // reach it.
  if (!staged->Commit()) {
    err << kDataNotSavedText << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  // Widened to 64 bits before multiplying, so lines × samples cannot overflow int.
  json.Key("points").Int(static_cast<std::int64_t>(image.lines()) * image.samples());
  json.Key("file").String(target.string());
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// Cube mode needs only FILE after --cube is removed; pixel mode needs FILE S L. Both forms accept
// --member anywhere.
int RunUnion(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  int member = 0;
  std::string text;
  if (TakeOption(args, "--member", text)) {
    const auto v = ParseInt(text);
    if (!v) {
      err << "--member: not a whole number: " << text << "\n";
      return 2;
    }
    member = *v;
  }
  std::string cubeFile;
  const bool cube = TakeOption(args, "--cube", cubeFile);
  if (cube ? (args.size() != 1 || cubeFile.empty()) : args.size() != 3) return Usage(err);
  std::optional<PixelArgs> pixel;
  if (!cube) {
    pixel = ParsePixel("union", args[1], args[2], err);
    if (!pixel) return 2;
  }

  TSifContainer c;
  std::string message;
  if (c.Load(args[0], &message) != 0) {
    err << message << "\n";
    return 1;
  }
  // The member number can only be checked once Load has given the count. Negative values from
  // ParseInt are caught here too.
  if (member < 0 || member >= c.MemberCount()) {
    err << "Member " << member << " is not in " << args[0] << " (" << c.MemberCount() << " members)\n";
    return 1;
  }
  // Picks the members that make up the union; their visible and infrared fields are reported in
  // the JSON below.
  const auto chosen = c.ChooseUnionMembers();
  if (!chosen) {
    err << kNoUnionText << "\n";
    return 1;
  }
  if (cube) return WriteCube(c, member, *chosen, cubeFile, out, err);

  const SpectralImage& image = *c.member(member).image;
  if (!PixelInsideOrReport(image, *pixel, err)) return 1;
  const auto u = c.UnionSpectrum(&image, pixel->s, pixel->l);
  // Other statuses, such as a point outside the common area, are not errors here: the values are
  // printed and "inside" tells the caller where the point lies.
  if (u.status == TSifContainer::UnionStatus::kUnreadable || u.status == TSifContainer::UnionStatus::kNoUnion) {
    err << u.message << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("name").String(c.name());
  json.Key("members").Int(c.MemberCount());
  json.Key("member").Int(member);
  json.Key("left").Float(c.left());
  json.Key("right").Float(c.right());
  json.Key("top").Float(c.top());
  json.Key("bottom").Float(c.bottom());
  json.Key("dx").Float(u.location.dx);
  json.Key("dy").Float(u.location.dy);
  json.Key("inside").Bool(c.Inside(u.location.dx, u.location.dy));
  json.Key("visible").Int(chosen->visible);
  json.Key("infrared").Int(chosen->infrared);
  json.Key("pixels").BeginArray();
  for (int j = 0; j < c.MemberCount(); ++j) {
    // A member that does not cover the point gives JSON null, so entry j of the array always
    // belongs to member j.
    if (const auto p = c.MemberPixel(j, u.location.dx, u.location.dy)) {
      json.BeginArray().Int(p->s).Int(p->l).EndArray();
    } else {
      json.Null();
    }
  }
  json.EndArray();
  json.Key("wavelengths").BeginArray();
  for (int j = 0; j < kUnionPoints; ++j) json.Int(static_cast<std::int64_t>(UnionWavelength(j)));
  json.EndArray();
  json.Key("values").BeginArray();
  for (const double v : u.values) json.Double(v);
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"union", kUsage, RunUnion}};

}  // namespace
}  // namespace orv::cli
