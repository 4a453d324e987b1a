#pragma once
// Single ATA commands to a physical drive through one of four Windows storage interfaces,
// chosen by the record's interface kinds, and the drive's IDENTIFY DEVICE data decoded into the
// record. Each command opens the device, issues one control and closes it again.
#include "drivetools/smart/TTreeData_SMART.h"

#include <QString>
#include <cstdint>

namespace nogui_SmartAta {

bool ATA_Command(TTreeData_SMART& drive, void* buffer, int size, std::uint8_t command, std::uint8_t features,
                 std::uint8_t count);
bool ATA_Command_ATA_PassThrough(TTreeData_SMART& drive, void* buffer, int size, std::uint8_t command,
                                 std::uint8_t features, std::uint8_t count);
bool ATA_Command_SCSI_PassThrough(TTreeData_SMART& drive, void* buffer, int size, std::uint8_t command,
                                  std::uint8_t features, std::uint8_t count);
bool ATA_Command_SCSI_Miniport(TTreeData_SMART& drive, void* buffer, int size, std::uint8_t command,
                               std::uint8_t features, std::uint8_t count);
bool ATA_Identify_DFP(TTreeData_SMART& drive, void* buffer, int size);
// S.M.A.R.T. ENABLE, READ DATA and READ THRESHOLDS through DFP straight into the record.
bool ATA_ReadSmart_DFP(TTreeData_SMART& drive);

// IDENTIFY text: each byte pair swapped, trimmed of blanks (and of the zero bytes of short texts).
QString ATA_String(const std::uint8_t* source, int length);
// IDENTIFY DEVICE into IdentifyData and the decoded fields; false leaves them cleared.
bool Read_IdentifyDevice(TTreeData_SMART& drive);
// Decodes IdentifyData (already holding the drive's 512 bytes) into the record's fields.
void Decode_IdentifyData(TTreeData_SMART& drive);
QString Get_InterfaceName(std::int32_t kind);
// The six raw bytes as an unsigned little-endian number; lastIndex must be 5, 6 or 7.
std::uint64_t Get_RawValue48(const std::uint8_t* raw, int lastIndex);

// The ATA version text of IDENTIFY words 80 and 81.
QString AtaVersionText(int word80, int word81);
// The buffer-size text of IDENTIFY word 21.
QString BufferSizeText(int word21);

// The last failing open or control, process-wide (for the debug output).
std::uint32_t LastDriveError();
// Its reason as a window says it, in the interface's language.
QString LastDriveErrorText();

} // namespace nogui_SmartAta
