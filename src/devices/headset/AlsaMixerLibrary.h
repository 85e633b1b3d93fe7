// The ALSA mixer functions the headset's sound card needs, loaded from libasound when a headset
// first opens its mixer: a program without a headset does not map the library at start.
#pragma once

#include <alsa/asoundlib.h>

#include <string>

namespace vpc::devices::headset {

// Gathers one pointer per libasound mixer call the headset's code makes, each null until the table
// is filled, so callers reach ALSA only through the table AlsaMixer() returns. The calls follow
// the library's usual order: a mixer is opened, attached to a card, given the simple-element class
// and loaded before its elements are walked or looked up, and handleEvents brings its values up to
// date.
struct AlsaMixerApi {
    int (*open)(snd_mixer_t** mixer, int mode) = nullptr;
    int (*close)(snd_mixer_t* mixer) = nullptr;
    int (*attach)(snd_mixer_t* mixer, const char* name) = nullptr;
    int (*selemRegister)(snd_mixer_t* mixer, snd_mixer_selem_regopt* options,
                         snd_mixer_class_t** classp) = nullptr;
    int (*load)(snd_mixer_t* mixer) = nullptr;
    int (*handleEvents)(snd_mixer_t* mixer) = nullptr;
    // Elements are walked by starting at firstElem and following elemNext until it returns null.
    snd_mixer_elem_t* (*firstElem)(snd_mixer_t* mixer) = nullptr;
    snd_mixer_elem_t* (*elemNext)(snd_mixer_elem_t* elem) = nullptr;
    snd_mixer_elem_t* (*findSelem)(snd_mixer_t* mixer, const snd_mixer_selem_id_t* id) = nullptr;
    // An id made by selemIdMalloc is filled with a name and an index for findSelem, and is given
    // back through selemIdFree.
    int (*selemIdMalloc)(snd_mixer_selem_id_t** id) = nullptr;
    void (*selemIdFree)(snd_mixer_selem_id_t* id) = nullptr;
    void (*selemIdSetIndex)(snd_mixer_selem_id_t* id, unsigned int index) = nullptr;
    void (*selemIdSetName)(snd_mixer_selem_id_t* id, const char* name) = nullptr;
    const char* (*selemGetName)(snd_mixer_elem_t* elem) = nullptr;
    int (*hasCaptureVolume)(snd_mixer_elem_t* elem) = nullptr;
    int (*hasCaptureSwitch)(snd_mixer_elem_t* elem) = nullptr;
    int (*hasPlaybackVolume)(snd_mixer_elem_t* elem) = nullptr;
    int (*hasPlaybackSwitch)(snd_mixer_elem_t* elem) = nullptr;
    // Volumes read or set lie between the min and max this range reports, which differ per element
    // and per direction.
    int (*getCaptureVolumeRange)(snd_mixer_elem_t* elem, long* min, long* max) = nullptr;
    int (*getPlaybackVolumeRange)(snd_mixer_elem_t* elem, long* min, long* max) = nullptr;
    int (*getCaptureVolume)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                            long* value) = nullptr;
    int (*getPlaybackVolume)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                             long* value) = nullptr;
    // The All setters give every channel of the element the same value.
    int (*setCaptureVolumeAll)(snd_mixer_elem_t* elem, long value) = nullptr;
    int (*setPlaybackVolumeAll)(snd_mixer_elem_t* elem, long value) = nullptr;
    int (*getCaptureSwitch)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                            int* value) = nullptr;
    int (*getPlaybackSwitch)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                             int* value) = nullptr;
    int (*setCaptureSwitchAll)(snd_mixer_elem_t* elem, int value) = nullptr;
    int (*setPlaybackSwitchAll)(snd_mixer_elem_t* elem, int value) = nullptr;
};

// The functions, loaded once; null when libasound cannot be loaded (LastAlsaLoadError says why).
const AlsaMixerApi* AlsaMixer();
std::string LastAlsaLoadError();

} // namespace vpc::devices::headset
