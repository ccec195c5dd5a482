#include "plugins/common/output_record.h"

#include "plugins/common/wave_format.h"

namespace tunari_plugin {
namespace {

const int kDefaultBufferMs = 500;
const int kMinBufferMs = 100;
const int kMaxBufferMs = 10000;

OutputDevice gModuleDevice = {};
TunariOutModule gRecord = {};
OutputLevels gLevels;

void TUNARI_CALL Initialise() {}

void TUNARI_CALL ShutDown() { gModuleDevice.close(); }

int TUNARI_CALL Open(int sampleRate, int channels, int bitsPerSample, int bufferMs, int)
{
    gModuleDevice.close();
    WAVEFORMATEXTENSIBLE format;
    if (!MakeDeviceFormat(sampleRate, channels, bitsPerSample, &format))
        return -1;
    if (bufferMs < 0)
        bufferMs = kDefaultBufferMs;
    bufferMs = bufferMs < kMinBufferMs ? kMinBufferMs : bufferMs > kMaxBufferMs ? kMaxBufferMs : bufferMs;
    if (!gModuleDevice.open(format, bufferMs, gRecord.window))
        return -1;
    gLevels = OutputLevels();
    gModuleDevice.applyLevels(gLevels);
    return bufferMs;
}

void TUNARI_CALL SetVolume(int volume)
{
    gLevels.SetVolume(volume);
    gModuleDevice.applyLevels(gLevels);
}

void TUNARI_CALL SetPan(int pan)
{
    gLevels.SetPan(pan);
    gModuleDevice.applyLevels(gLevels);
}

TunariOutModule *Attach(const OutputDevice &device)
{
    gModuleDevice = device;
    gRecord.version = TUNARI_OUT_VERSION;
    gRecord.initialise = Initialise;
    gRecord.shutDown = ShutDown;
    gRecord.open = Open;
    gRecord.close = device.close;
    gRecord.write = device.write;
    gRecord.canWrite = device.canWrite;
    gRecord.isPlaying = device.isPlaying;
    gRecord.pause = device.pause;
    gRecord.setVolume = SetVolume;
    gRecord.setPan = SetPan;
    gRecord.flush = device.flush;
    gRecord.outputTime = device.outputTime;
    gRecord.writtenTime = device.writtenTime;
    return &gRecord;
}

} // namespace

TunariOutModule *OutputRecord(const OutputDevice &device)
{
    static TunariOutModule *const record = Attach(device);
    return record;
}

} // namespace tunari_plugin
