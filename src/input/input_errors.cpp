// Texts of DirectInput result codes for the log; each starts with the code's name.
#include "input/input_errors.h"

namespace
{
// Pairs one result code with its text. The text is a string literal that lives as long as the
// program, so callers may keep the pointer and must not free it.
struct tResultText
{
    // Unsigned, because failure codes have the top bit set: 0x80004005 does not fit a signed
    // 32-bit integer and would be a narrowing error in the table's braces.
    uint32_t code;
    const char* text;
};

// The success codes come first, then the failures, whose top bit is set, all in ascending order.
// The order only helps the reader, as the lookup does not rely on it. A code should appear once,
// since a second entry for it would never be reached; that is why the four names that share
// 0x00000001 stand together in one text. Success codes can combine: 0x0000000C is 0x00000004 |
// 0x00000008, restarted and truncated, and has its own entry because the lookup compares whole
// codes, not bits. Long texts are adjacent literals that the compiler joins, so the space before
// each break belongs to the sentence.
constexpr tResultText kResultTexts[] = {
    {0x00000000, "DI_OK The operation completed successfully"},
    {0x00000001, "DI_BUFFEROVERFLOW or DI_NOEFFECT or DI_NOTATTACHED or DI_PROPNOEFFECT"},
    {0x00000002,
     "DI_POLLEDDEVICE The device is a polled device. As a result, device buffering does not collect any data "
     "and event notifications is not signaled until the IDirectInputDevice8::Poll method is called"},
    {0x00000003, "DI_DOWNLOADSKIPPED The parameters of the effect were successfully updated, but the effect "
                 "could not be downloaded because the associated device was not acquired in exclusive mode"},
    {0x00000004,
     "DI_EFFECTRESTARTED The effect was stopped, the parameters were updated, and the effect was restarted"},
    {0x00000008, "DI_TRUNCATED The parameters of the effect were successfully updated, but some of them were "
                 "beyond the capabilities of the device and were truncated to the nearest supported value"},
    {0x0000000B,
     "DI_SETTINGSNOTSAVED The action map was applied to the device, but the settings could not be saved"},
    {0x0000000C, "DI_TRUNCATEDANDRESTARTED Equal to DI_EFFECTRESTARTED | DI_TRUNCATED"},
    {0x00000013, "DI_WRITEPROTECT A SUCCESS code indicating that settings cannot be modified"},
    {0x8000000A, "E_PENDING Data is not yet available"},
    {0x80004001, "DIERR_UNSUPPORTED The function called is not supported at this time. This value is equal "
                 "to the E_NOTIMPL standard COM return value"},
    {0x80004002, "DIERR_NOINTERFACE The object does not support the specified interface. This value is equal "
                 "to the E_NOINTERFACE standard COM return value"},
    {0x80004003, "E_POINTER An invalid pointer, usually NULL, was passed as a parameter"},
    {0x80004005, "DIERR_GENERIC An undetermined error occurred inside the DirectInput subsystem"},
    {0x80040110, "DIERR_NOAGGREGATION This object does not support aggregation"},
    {0x80040154, "DIERR_DEVICENOTREG The device or device instance is not registered with DirectInput"},
    {0x800401F0, "CO_E_NOTINITIALIZED not initialized"},
    {0x80040201, "DIERR_DEVICEFULL The device is full"},
    {0x80040202, "DIERR_MOREDATA Not all the requested information fit into the buffer"},
    {0x80040203, "DIERR_NOTDOWNLOADED The effect is not downloaded"},
    {0x80040204, "DIERR_HASEFFECTS The device cannot be reinitialized because effects are attached to it"},
    {0x80040205, "DIERR_NOTEXCLUSIVEACQUIRED The operation cannot be performed unless the device is acquired "
                 "in DISCL_EXCLUSIVE mode"},
    {0x80040206, "DIERR_INCOMPLETEEFFECT The effect could not be downloaded because essential information is "
                 "missing. For example, no axes have been associated with the effect, or no type-specific "
                 "information has been supplied"},
    {0x80040207,
     "DIERR_NOTBUFFERED The device is not buffered. Set the DIPROP_BUFFERSIZE property to enable buffering"},
    {0x80040208, "DIERR_EFFECTPLAYING The parameters were updated in memory but were not downloaded to the "
                 "device because the device does not support updating an effect while it is still playing"},
    {0x80040209, "DIERR_UNPLUGGED The operation could not be completed because the device is not plugged in"},
    {0x8004020A, "DIERR_REPORTFULL More information was requested to be sent than can be sent to the device"},
    {0x8004020B,
     "DIERR_MAPFILEFAIL An error has occured either reading the vendor-supplied action-mapping file for the "
     "device or reading or writing the user configuration mapping file for the device"},
    {0x80070002, "DIERR_OBJECTNOTFOUND The requested object does not exist"},
    {0x80070005, "DIERR_HANDLEEXISTS The device already has an event notification associated with it"},
    {0x80070006, "E_HANDLE The HWND parameter is not a valid top-level window that belongs to the process"},
    {0x8007000C, "DIERR_NOTACQUIRED The operation cannot be performed unless the device is acquired"},
    {0x8007000E,
     "DIERR_OUTOFMEMORY The DirectInput subsystem could not allocate sufficient memory to complete the call"},
    {0x80070015, "DIERR_NOTINITIALIZED This object has not been initialized"},
    {0x8007001E, "DIERR_INPUTLOST Access to the input device has been lost. It must be reacquired"},
    {0x80070057, "DIERR_INVALIDPARAM An invalid parameter was passed to the returning function, or the "
                 "object was not in a state that permitted the function to be called"},
    {0x80070077, "DIERR_BADDRIVERVER The object could not be created due to an incompatible driver version "
                 "or mismatched or incomplete driver components"},
    {0x800700AA, "DIERR_ACQUIRED The operation cannot be performed while the device is acquired"},
    {0x8007047E, "DIERR_OLDDIRECTINPUTVERSION The application requires a newer version of DirectInput"},
    {0x80070481, "DIERR_BETADIRECTINPUTVERSION The application was written for an unsupported prerelease "
                 "version of DirectInput"},
    {0x800704DF, "DIERR_ALREADYINITIALIZED This object is already initialized"},
};
} // namespace

// Finds the text by a linear search, which is enough for a short table that is consulted when
// something is logged. The result is never null, so it can go straight into a "%s" as
// cForceFeedback's LogFailure does.
const char* GetDIErrorString(platform::tResult result)
{
    for (const tResultText& entry : kResultTexts)
        if (entry.code == static_cast<uint32_t>(result)) return entry.text;
    // Reached for codes outside the table. The text does not contain the code, so a caller that
    // needs the number must log it separately.
    return "Unknown DI Error ";
}
