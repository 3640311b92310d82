/*
 * Reads and writes one compressor model record through the value reader and writer. ReadData first
 * clears the list and table fields, then reads the text and rating fields, then two flag bytes
 * that decide whether the two coefficient blocks and the te/tc table follow. Which optional fields
 * are present depends on the version the caller passes. The table's shape comes from the te and tc
 * lists and is bounded before anything is allocated. WriteData always writes the current layout,
 * which includes sgRef and the phase flags.
 */
#include "core/compdata.h"

#include <algorithm>
#include <bit>

#include "core/catalogfile.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"

namespace core {

namespace {

constexpr size_t kMaxTextChars = 255;

// Reads eight bytes per coefficient, lowest byte first, and rebuilds each double bit for bit. Byte
// i of coefficient k sits at 8·k + i, so the value does not depend on the host's byte order.
// WriteCoefficients lays the bytes out the same way.
void ReadCoefficients(TValueReader& reader, TPoly9Coef& c) {
  uint8_t bytes[72];
  reader.Read(bytes, sizeof bytes);
  for (size_t k = 0; k < c.size(); ++k) {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(bytes[8 * k + i]) << (8 * i);
    c[k] = std::bit_cast<double>(u);
  }
}

void WriteCoefficients(TValueWriter& writer, const TPoly9Coef& c) {
  uint8_t bytes[72];
  for (size_t k = 0; k < c.size(); ++k) {
    const auto u = std::bit_cast<uint64_t>(c[k]);
    for (int i = 0; i < 8; ++i) bytes[8 * k + i] = static_cast<uint8_t>(u >> (8 * i));
  }
  writer.Write(bytes, sizeof bytes);
}

// Reads items until the end-of-list marker; an empty stored list gives an empty vector.
std::vector<double> ReadFloatList(TValueReader& reader) {
  std::vector<double> list;
  reader.ReadListBegin();
  while (!reader.EndOfList()) list.push_back(reader.ReadFloat());
  reader.ReadListEnd();
  return list;
}

// Reads a list of rows into a table already sized to the te and tc lists. A
// stored table larger than that shape is a damaged file: it is refused
// rather than cut, so that no caller takes a partly read table for whole.
template <typename Matrix, typename ReadItem>
void ReadTable(TValueReader& reader, Matrix& table, ReadItem readItem) {
  reader.ReadListBegin();
  size_t row = 0;
  while (!reader.EndOfList()) {
    if (row >= table.size())
      throw platform::EReadError("Compressor table has more rows than tc values");
    auto& cells = table[row];
    reader.ReadListBegin();
    size_t col = 0;
    while (!reader.EndOfList()) {
      if (col >= cells.size())
        throw platform::EReadError("Compressor table row has more values than te values");
      cells[col++] = readItem();
    }
    reader.ReadListEnd();
    ++row;
  }
  reader.ReadListEnd();
}

// Writes at most the shape the te and tc lists declare, so that what is
// written always reads back.
template <typename Matrix, typename WriteItem>
void WriteTable(TValueWriter& writer, const Matrix& table, size_t rows, size_t cols, WriteItem writeItem) {
  writer.WriteListBegin();
  for (size_t r = 0; r < std::min(rows, table.size()); ++r) {
    writer.WriteListBegin();
    for (size_t c = 0; c < std::min(cols, table[r].size()); ++c) writeItem(table[r][c]);
    writer.WriteListEnd();
  }
  writer.WriteListEnd();
}

// Only the three oldest layouts leave sgRef out; any other version text is read as holding it,
// including one not known here. The comparison ignores case.
bool HasSgRef(std::string_view version) {
  return !platform::SameText(version, kCompFileIdV100) && !platform::SameText(version, kCompFileIdV101) &&
         !platform::SameText(version, kCompFileIdV102);
}

}  // namespace

void TCompData::ReadData(TValueReader& reader, std::string_view version) {
  TeList.clear();
  TcList.clear();
  Valid.clear();
  QeTable.clear();
  PwTable.clear();

  // The first 255 characters (not bytes) of each.
  Name = platform::Utf8Prefix(reader.ReadString(), kMaxTextChars);
  Description = platform::Utf8Prefix(reader.ReadString(), kMaxTextChars);
  Freq = reader.ReadInteger();
  hrf = reader.ReadFloat();
  shRef = reader.ReadFloat();
  sgRef = kSgRefNotGiven;
  // Older records keep kSgRefNotGiven here. WriteData later writes that value out, so a re-saved
  // record carries sgRef explicitly.
  if (HasSgRef(version)) sgRef = reader.ReadFloat();
  scRef = reader.ReadFloat();
  OnePhase = true;
  ThreePhase = true;
  // A V100 record has no phase flags, so both one-phase and three-phase stay true.
  if (version != kCompFileIdV100) {
    OnePhase = reader.ReadBoolean();
    ThreePhase = reader.ReadBoolean();
  }
  uint8_t flags[2];
  reader.Read(flags, sizeof flags);
  HasCurveFit = flags[0] != 0;
  HasTable = flags[1] != 0;
  if (HasCurveFit) {
    ReadCoefficients(reader, QeCoef);
    ReadCoefficients(reader, PwCoef);
  }
  // Without a table, the te and tc lists and the three matrices stay empty from the clearing
  // above.
  if (!HasTable) return;

  TeList = ReadFloatList(reader);
  TcList = ReadFloatList(reader);
  const size_t cols = TeList.size();
  const size_t rows = TcList.size();
  // The check runs in 64-bit arithmetic before any allocation. For example, 2000 te values by 600
  // tc values passes the per-side limit but makes 1,200,000 cells, which exceeds kMaxTableCells
  // and is refused.
  if (static_cast<int64_t>(cols) > kMaxTableSide || static_cast<int64_t>(rows) > kMaxTableSide ||
      static_cast<int64_t>(cols) * static_cast<int64_t>(rows) > kMaxTableCells)
    throw platform::EReadError("Compressor table too large (" + std::to_string(cols) + " te values, " +
                               std::to_string(rows) + " tc values)");
  // The matrices are sized [tc][te] and zero-filled first. Rows or cells that the file leaves
  // short therefore stay 0, which ReadTable relies on.
  Valid.assign(rows, std::vector<int32_t>(cols, 0));
  QeTable.assign(rows, std::vector<double>(cols, 0.0));
  PwTable.assign(rows, std::vector<double>(cols, 0.0));
  ReadTable(reader, Valid, [&] { return reader.ReadInteger(); });
  ReadTable(reader, QeTable, [&] { return reader.ReadFloat(); });
  ReadTable(reader, PwTable, [&] { return reader.ReadFloat(); });
}

void TCompData::WriteData(TValueWriter& writer) const {
  // Checked before the first byte, so that a refused model leaves no half record.
  const std::string owner = "Model \"" + Name + "\"";
  CheckCatalogText(owner, "name", Name);
  CheckCatalogText(owner, "Description", Description);
  writer.WriteString(Name);
  writer.WriteString(Description);
  writer.WriteInteger(Freq);
  writer.WriteFloat(hrf);
  writer.WriteFloat(shRef);
  writer.WriteFloat(sgRef);
  writer.WriteFloat(scRef);
  writer.WriteBoolean(OnePhase);
  writer.WriteBoolean(ThreePhase);
  const uint8_t flags[2] = {static_cast<uint8_t>(HasCurveFit ? 1 : 0), static_cast<uint8_t>(HasTable ? 1 : 0)};
  writer.Write(flags, sizeof flags);
  if (HasCurveFit) {
    WriteCoefficients(writer, QeCoef);
    WriteCoefficients(writer, PwCoef);
  }
  if (!HasTable) return;
  writer.WriteListBegin();
  for (double te : TeList) writer.WriteFloat(te);
  writer.WriteListEnd();
  writer.WriteListBegin();
  for (double tc : TcList) writer.WriteFloat(tc);
  writer.WriteListEnd();
  // Rows follow TcList and columns follow TeList, the same [tc][te] shape ReadData allocates.
  // Writing Valid, QeTable and PwTable in this order matches the order in which they are read
  // back.
  const size_t rows = TcList.size();
  const size_t cols = TeList.size();
  WriteTable(writer, Valid, rows, cols, [&](int32_t flag) { writer.WriteInteger(flag); });
  WriteTable(writer, QeTable, rows, cols, [&](double v) { writer.WriteFloat(v); });
  WriteTable(writer, PwTable, rows, cols, [&](double v) { writer.WriteFloat(v); });
}

}  // namespace core
