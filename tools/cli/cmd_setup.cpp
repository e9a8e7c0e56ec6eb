// orvalen-cli setup IN OUT [--CONTROL VALUE]...: "Main Setup" opened on the settings record IN, the values typed
// (or chosen, for the observer, illuminant and region file "..." buttons) in the order given, then "&OK". The
// record goes to OUT only when the dialog closes; exit 1 when it stays open.
#include <ostream>

#include "cli/command.h"
#include "colour/colorimetry.h"
#include "common/atomic_file.h"
#include "common/json_writer.h"
#include "shell/main_setup.h"
#include "sif/reflectance.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] =
    "setup IN OUT [--CONTROL VALUE]... (CONTROL: min max spectral-res smoothing rotation edge-included limit "
    "second-limit auto-roi roi-left roi-top roi-right roi-bottom auto-roi-file roi-file calc-speed square-pixel "
    "sensor-width slit-width frame-rate shutter resolution show-colour show-3d observer illuminant)";

int RunSetup(const Args& args, std::ostream& out, std::ostream& err) {
  auto usage = [&] {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  };
  // Arguments after IN and OUT come in pairs, so an odd total such as "setup a b --min" is a usage
  // error.
  if (args.size() < 2 || args[0].starts_with("--") || args[1].starts_with("--") || args.size() % 2 != 0)
    return usage();
  // Every control is checked before the dialog opens: a typo must not leave half the values typed.
  struct Typed {
    SetupControl control;
    std::string value;
  };
  std::vector<Typed> typed;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    // A control name without the leading "--" is reported as unknown.
    const auto control = args[i].starts_with("--") ? SetupControlByName(std::string_view(args[i]).substr(2))
                                                    : std::nullopt;
    if (!control) {
      err << "setup: unknown control " << args[i] << "\n";
      return usage();
    }
    typed.push_back({*control, args[i + 1]});
  }
  const std::filesystem::path in = args[0], out_path = args[1];
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable path from throwing; the path then simply
  // fails the test.
  if (!std::filesystem::is_regular_file(in, ec)) {
    err << "Cannot open file " << in.string() << "\n";
    return 1;
  }
  // Only the first SettingsRecord::kSize bytes of IN are read.
  const auto bytes = ReadFilePrefix(in, SettingsRecord::kSize);
  if (!bytes) {
    err << "Cannot read file " << in.string() << "\n";
    return 1;
  }
  SettingsRecord record = SettingsRecord::FromBytes(*bytes);
  SetupProcessValues values;  // a fresh process
  MainSetupControls controls = FillMainSetup(record, values);

  std::vector<SetupMessage> shown;
  // The tool has no display: a chosen table is loaded to check it, and the display model is left alone.
  ColorimetryTables tables;
  // Maps the dialog's table choice to the matching table kind and passes on the loader's messages:
  // errors stay errors, and every other kind becomes a warning.
  const SetupTableLoader loader = [&](SetupTable which, const std::filesystem::path& file,
                                      std::vector<SetupMessage>& messages) {
    std::vector<TableMessage> m;
    const bool ok = ChangeTableFile(
        tables, which == SetupTable::kObserver ? TableFileKind::kObserver : TableFileKind::kIlluminant, file, {}, m);
    for (const TableMessage& t : m)
      messages.push_back({t.kind == TableMessage::Kind::kError ? SetupMessage::Kind::kError : SetupMessage::Kind::kWarning,
                          t.text, {}});
    return ok;
  };
  for (const Typed& t : typed) {
    const std::string_view name = SetupControlName(t.control);
    // Checked against the controls as the earlier values left them, so the order of the arguments
    // matters.
    if (!SetupControlEnabled(controls, t.control)) {
      err << "setup: --" << name << " is disabled at this point\n";
      return 2;
    }
    std::vector<SetupMessage> m;
    // Table and region-file choices add their messages and the run goes on; for any other control,
    // a value that SetSetupControl refuses stops the run with exit 2.
    if (t.control == SetupControl::kObserver || t.control == SetupControl::kIlluminant) {
      m = ChooseSetupTable(controls, record,
                           t.control == SetupControl::kObserver ? SetupTable::kObserver : SetupTable::kIlluminant,
                           t.value, loader);
    } else if (t.control == SetupControl::kRoiFile) {
      m = ChooseSetupRoiFile(controls, values, t.value);
    } else {
      std::string why;
      if (!SetSetupControl(controls, t.control, t.value, &why)) {
        err << "setup: --" << name << ": " << why << "\n";
        return 2;
      }
    }
    shown.insert(shown.end(), m.begin(), m.end());
  }

  // Acts like pressing "&OK": it decides whether the dialog closes and adds its own messages after
  // those of the typed values.
  const MainSetupOkResult ok = MainSetupOk(controls, record, values);
  shown.insert(shown.end(), ok.messages.begin(), ok.messages.end());
  // OUT is written only when the dialog closes, and then atomically.
  if (ok.closed) {
    const auto image = record.ToBytes();
    if (!WriteFileAtomically(out_path, image)) {
      err << "Cannot write file " << out_path.string() << "\n";
      return 1;
    }
  }

  // The JSON is printed whether or not the dialog closed.
  JsonWriter json;
  json.BeginObject();
  json.Key("closed").Bool(ok.closed);
  json.Key("messages").BeginArray();
  for (const SetupMessage& m : shown) json.String(m.text);
  json.EndArray();
  json.Key("speed");
  if (values.acquisitionSpeed) json.String(*values.acquisitionSpeed);
  else json.Null();
  json.Key("edgeIncluded").Bool(values.edgeIncluded);
  json.Key("reflectanceLimit").Float(ReflectanceLimit());
  json.Key("autoRoi");
  if (values.autoRoi)
    json.BeginArray().Int(values.roiBox.left).Int(values.roiBox.top).Int(values.roiBox.right).Int(values.roiBox.bottom).EndArray();
  else
    json.Null();
  json.Key("autoRoiFile");
  if (values.autoRoiFromFile) json.String(values.autoRoiFile);
  else json.Null();
  json.EndObject();
  out << json.str() << "\n";
  if (!ok.closed) {
    // Uses the last OK message as the reason, or a fixed text when there is none.
    err << (ok.messages.empty() ? std::string("The dialog stays open") : ok.messages.back().text) << "\n";
    return 1;
  }
  return 0;
}

CommandRegistrar reg{{"setup", kUsage, RunSetup}};

}  // namespace
}  // namespace orv::cli
