/*
 * Works out what the compressor and refrigerant dialogs show from a core::TComp and a
 * core::TRefrigLib, with no widget involved. Each routine reads the library's values and formats
 * them into numbers, status text or memo lines. Library pressures are in Pa and are converted to
 * and from kPa here. A core::EMathError is turned into a status message, an error line or an empty
 * optional rather than passed on.
 */
#include "workbench/compselection.h"

#include "core/comp.h"
#include "core/compdata.h"
#include "core/refriglib.h"
#include "platform/os/sysutils.h"

namespace workbench {

using platform::Format;

std::optional<double> NumberOf(const core::TFmtValue& value) {
  // A double is returned as is and an int64_t is widened; any other alternative, such as text,
  // gives nullopt.
  if (const double* d = std::get_if<double>(&value)) return *d;
  if (const int64_t* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
  return std::nullopt;
}

TDutyResult EvaluateDuty(core::TComp& comp, double te, double tc) {
  TDutyResult result;
  try {
    result.qe = comp.CoolingCapacity(te, tc);
    result.qc = comp.HeatRejection(te, tc);
    result.status = comp.RangeWarningText();
    result.valid = true;
  } catch (const core::EMathError& e) {
    // Resetting clears a qe already stored when HeatRejection throws, so valid stays false and no
    // partial duty is shown.
    result = TDutyResult();
    result.status = e.what();
  }
  return result;
}

std::vector<std::string> ModelDataLines(const core::TComp& comp, const std::string& refrigerant) {
  const core::TCompData& d = comp.Data();
  std::vector<std::string> lines;
  lines.push_back("[" + d.Name + "]");
  lines.push_back("Description = " + d.Description);
  lines.push_back("Refrigerant = " + refrigerant);
  lines.push_back(Format("Heat Rejection Factor = %0.3f", {d.hrf}));
  // The same rule the capacity correction applies: a suction-gas temperature
  // below zero is still a given rating condition.
  if (d.sgRef > core::kSgRefGivenAbove)
    lines.push_back(Format("Ref Suction Gas = %0.1f °C", {d.sgRef}));
  else
    lines.push_back(Format("Ref Superheat = %0.1f °C", {d.shRef}));
  lines.push_back(Format("Ref Sub-cooling = %0.1f °C", {d.scRef}));
  lines.push_back(Format("Superheat = %0.3f °C", {comp.Superheat}));
  lines.push_back(Format("Sub-cooling = %0.3f °C", {comp.Subcool}));
  lines.push_back(Format("qcf = %0.4f", {comp.qcf}));
  lines.push_back(Format("pcf = %0.4f", {comp.pcf}));
  return lines;
}

std::string StatusOrPrompt(const std::string& text) {
  // An empty text becomes the prompt, so the status bar never goes blank.
  return text.empty() ? std::string("Select compressor...") : text;
}

std::string CurrentDesignation(const core::TRefrigLib& lib) {
  // Before any selection CurrentName is empty, so the record's own name from GetName is used.
  return lib.CurrentName().empty() ? lib.GetName() : lib.CurrentName();
}

std::vector<std::string> RefrigPropertyLines(core::TRefrigLib& lib, double temperature,
                                             double pressureKPa) {
  std::vector<std::string> lines;
  lines.push_back(lib.RefrigDescription());
  lines.push_back("");
  try {
    lines.push_back(Format("Critical Temperature = %0.1f °C", {lib.CriticalTemperature()}));
    // Pa to kPa, e.g. 4 900 000 Pa shows as 4900 kPa.
    lines.push_back(Format("Critical Pressure = %0.0f kPa", {lib.CriticalPressure() * 0.001}));
    lines.push_back(Format("Boiling Point (at 1atm) = %0.1f °C", {lib.NormalBoilingPoint()}));
    lines.push_back(Format("Temperature Glide = %0.1f °C", {lib.Glide(pressureKPa * 1000.0)}));
    lines.push_back(Format("Vapor Specific Volume = %0.4f m³/kg", {lib.VapourVolume(temperature)}));
    const double liquidVolume = lib.LiquidVolume(temperature);
    // A zero liquid volume is raised as EMathError so the catch appends the error line instead of
    // printing an infinite density; lines already pushed stay.
    if (liquidVolume == 0.0) throw core::EMathError("Floating point division by zero");
    lines.push_back(Format("Liquid Density = %0.1f kg/m³", {1.0 / liquidVolume}));
    lines.push_back(Format("Latent Heat = %0.1f kJ/kgK", {lib.LatentHeat(temperature) * 0.001}));
  } catch (const platform::Exception&) {
    // EMathError from a property, or a record whose numbers cannot be shown.
    lines.push_back("");
    lines.push_back("Error reading this refrigerant...");
  }
  return lines;
}

std::optional<double> DewPressureKPa(const core::TRefrigLib& lib, double temperature) {
  try {
    // Other exception types are not caught here and reach the caller.
    return lib.DewPressure(temperature) * 0.001;
  } catch (const core::EMathError&) {
    return std::nullopt;
  }
}

std::optional<double> DewTemperatureAtKPa(const core::TRefrigLib& lib, double pressureKPa) {
  try {
    return lib.DewTemperature(pressureKPa * 1000.0);
  } catch (const core::EMathError&) {
    return std::nullopt;
  }
}

}  // namespace workbench
