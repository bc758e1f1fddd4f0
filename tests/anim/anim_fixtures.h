// Fixtures of the animation tests: packs whose key block is sized first, the canvas and byte
// order set for the length of a scope, hand-made key channels, the test character's clips built
// as key channels (through their data-item Create) or as key-frame controls (Create with counts),
// and packs saved to bytes and read back through the converting reader.
#pragma once

#include "../../tools/test_character/character_description.h"
#include "../../tools/test_character/character_key_frames.h"

#include "quorblet/anim_blend_control.h"
#include "quorblet/anim_channel.h"
#include "quorblet/anim_clip.h"
#include "quorblet/anim_control_repl.h"
#include "quorblet/anim_key_frame.h"
#include "quorblet/anim_light.h"
#include "quorblet/anim_pak.h"
#include "quorblet/data_item_file_model.h"
#include "quorblet/file.h"
#include "quorblet/model_file.h"

#include "support/model_file_bytes.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test
{
// How far a rotation may move by packing into 16-bit components.
constexpr float PACK_TOLERANCE = 1e-4f;

struct DestroyDeleter
{
    template <class T> void operator()(T* object) const { object->Destroy(); }
};
template <class T> using Owned = std::unique_ptr<T, DestroyDeleter>;

// A registered class's object made through its record.
template <class T> Owned<T> Make()
{
    return Owned<T>(static_cast<T*>(T::CreateModel()));
}

inline Owned<cModelAnimPak> NewPak(uint32_t blockBytes)
{
    Owned<cModelAnimPak> pack = Make<cModelAnimPak>();
    pack->GetBlock().Resize(blockBytes);
    return pack;
}

class CanvasScope
{
public:
    explicit CanvasScope(cModelAnimPak* pack) { cModelAnim::SetAnimCanvas(pack); }
    ~CanvasScope() { cModelAnim::ClearAnimCanvas(); }
    CanvasScope(const CanvasScope&) = delete;
    CanvasScope& operator=(const CanvasScope&) = delete;
};

class ByteOrderScope
{
public:
    explicit ByteOrderScope(int bigEndian) { cModelFileSave::SetBigEndian(bigEndian); }
    ~ByteOrderScope() { cModelFileSave::SetBigEndian(0); }
    ByteOrderScope(const ByteOrderScope&) = delete;
    ByteOrderScope& operator=(const ByteOrderScope&) = delete;
};

// A time channel holding the keys at the times (phase x 65535); the canvas must be set.
template <class T>
Owned<cAnimKeyTimeChannel<T>> TimeChannel(const std::vector<T>& keys, const std::vector<uint16_t>& times)
{
    Owned<cAnimKeyTimeChannel<T>> channel = Make<cAnimKeyTimeChannel<T>>();
    EXPECT_EQ(channel->AllocKeys(static_cast<int>(keys.size())), 1);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        channel->GetKeys()[i] = keys[i];
        channel->GetTimes()[i] = times[i];
    }
    return channel;
}

// Items of the text animation format.
class AnimItems
{
public:
    AnimItems()
    {
        m_file.LoadHeader("", "", "animation");
        m_file.DeclareAnim();
    }

    cDataItem* Item(const char* key) { return m_file.GetDefPool().CreateItem(key); }
    cDataItemNode* Node(const char* key) { return static_cast<cDataItemNode*>(Item(key)); }
    // A float item of the key: one row per entry, one float sub-item per column.
    cDataItem* Rows(const char* key, const std::vector<std::vector<float>>& rows)
    {
        cDataItem* item = Item(key);
        item->SetItemCount(static_cast<int>(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
            {
                cDataItem* column = item->GetType() == cDataItem::CUSTOM
                                        ? static_cast<cDataItemCustom*>(item)->GetSubItem(static_cast<int>(c))
                                        : item;
                static_cast<cDataItemFloat*>(column)->Set(rows[r][c], static_cast<int>(r));
            }
        return item;
    }
    cDataItem* Text(const char* key, const std::vector<std::string>& words)
    {
        auto* item = static_cast<cDataItemLiteral*>(Item(key));
        for (size_t i = 0; i < words.size(); ++i)
            item->Set(words[i].c_str(), static_cast<int>(i));
        return item;
    }
    // A channel node: its class, its key item and, when given, its key times (phases).
    cDataItemNode* Channel(const char* channelKey, const std::string& className, const char* keyItem,
                           const std::vector<std::vector<float>>& rows, const std::vector<float>& times)
    {
        cDataItemNode* node = Node(channelKey);
        node->Add(Text("anim_channel_class", {className}));
        node->Add(Rows(keyItem, rows));
        std::vector<std::vector<float>> timeRows;
        for (float t : times)
            timeRows.push_back({t});
        if (!times.empty()) node->Add(Rows("key_time", timeRows));
        return node;
    }

private:
    cDataItemFile_Model m_file;
};

inline bool IsLooping(const testchar::tClip& clip)
{
    return clip.name != "arm_swing";
}

inline std::vector<float> EvenTimes(size_t count)
{
    std::vector<float> times;
    for (size_t k = 0; k < count; ++k)
        times.push_back(count > 1 ? static_cast<float>(k) / static_cast<float>(count - 1) : 0.0f);
    return times;
}

template <size_t N> std::vector<std::vector<float>> AsRows(const std::vector<std::array<float, N>>& keys)
{
    std::vector<std::vector<float>> rows;
    for (const auto& key : keys)
        rows.emplace_back(key.begin(), key.end());
    return rows;
}

inline Owned<cModelAnimBone> ClipShell(const testchar::tClip& description)
{
    Owned<cModelAnimBone> clip = Make<cModelAnimBone>();
    clip->SetName(description.name.c_str());
    clip->SetLength(description.duration);
    clip->SetLoopable(IsLooping(description));
    clip->SetVelocity({description.speed[0], description.speed[1], description.speed[2]});
    clip->Create(static_cast<uint16_t>(description.controls.size()));
    return clip;
}

// The data-item node of one bone's keys as key channels at evenly spaced times.
inline cDataItemNode* ControlNode(AnimItems& items, const testchar::tControl& keys)
{
    cDataItemNode* node = items.Node("control");
    const auto add = [&](const char* channel, const char* kind, const char* item, const auto& rows)
    {
        if (!rows.empty())
            node->Add(items.Channel(channel, std::string("AnimKeyTimeChannel<") + kind + ">", item, rows,
                                    EvenTimes(rows.size())));
    };
    add("anim_channel_pos", "tSimplePosKey", "key_data3", AsRows(keys.positions));
    add("anim_channel_rot", "tSimpleRotKey", "key_data4", AsRows(keys.rotations));
    add("anim_channel_scale", "tSimplePosKey", "key_data3", AsRows(keys.scales));
    std::vector<std::vector<float>> visibility;
    for (int key : keys.visibility)
        visibility.push_back({static_cast<float>(key) / 65535.0f});
    add("anim_channel_vis", "tAnimVisKey", "key_data1", visibility);
    return node;
}

// The clip as key channels built from data items; the canvas must be set.
inline Owned<cModelAnimBone> ChannelClip(const testchar::tClip& description)
{
    Owned<cModelAnimBone> clip = ClipShell(description);
    AnimItems items;
    for (size_t i = 0; i < description.controls.size(); ++i)
    {
        std::unique_ptr<cDataItemNode> node(ControlNode(items, description.controls[i]));
        auto* control = static_cast<cAnimControlRepl*>(cAnimControlRepl::CreateModel());
        EXPECT_EQ(control->Create(node.get(), 0xF, nullptr), 1);
        control->SetParent(clip.get());
        clip->SetControl(static_cast<int>(i), control);
    }
    return clip;
}

// The clip as key-frame controls; the canvas must be set.
inline Owned<cModelAnimBone> KeyFrameClip(const testchar::tClip& description)
{
    Owned<cModelAnimBone> clip = ClipShell(description);
    for (size_t i = 0; i < description.controls.size(); ++i)
    {
        cAnimKeyFrame* control = testchar::KeyFrameControl(description.controls[i]);
        EXPECT_NE(control, nullptr);
        if (!control) continue;
        control->SetParent(clip.get());
        clip->SetControl(static_cast<int>(i), control);
    }
    return clip;
}

// Room for every clip of the character in both forms, with slack for alignment.
constexpr uint32_t CHARACTER_BLOCK_BYTES = 16384;

// The pack file's bytes after Save in the byte order.
inline std::string SavedPak(const cModelAnimPak& pack, int bigEndian)
{
    TempDir dir;
    const std::string path = dir.File("test.ap");
    ByteOrderScope order(bigEndian);
    EXPECT_EQ(pack.Save(path.c_str(), "test", 1234), 1);
    return ReadWholeFile(path);
}

// Load's result on the bytes read through the converting reader in the byte order.
inline int LoadPak(cModelAnimPak& pack, std::string bytes, int bigEndian)
{
    ByteOrderScope order(bigEndian);
    cMemFile* file = cMemFile::Create(0);
    file->Open(bytes.data(), static_cast<int64_t>(bytes.size()));
    cModelFileLoad* stream = cModelFileLoadConvert::Create(file);
    const int result = pack.Load(stream);
    stream->Destroy();
    file->Destroy();
    return result;
}
} // namespace test

namespace test
{
// The character's pack: part 0 its clips as key channels, a clip sharing the walk's controls and
// a blender of walk and blink; part 1 the clips as key-frame controls; part 2 a light clip and a
// limb target clip.
inline Owned<cModelAnimPak> CharacterPak()
{
    Owned<cModelAnimPak> pack = NewPak(CHARACTER_BLOCK_BYTES);
    pack->SetName("hero");
    pack->Set1stPersonFile("hero_fp");
    CanvasScope canvas(pack.get());
    const std::vector<testchar::tClip> clips = testchar::Clips();
    for (const testchar::tClip& clip : clips)
    {
        pack->AddAnim(0, ChannelClip(clip).release());
        pack->AddAnim(1, KeyFrameClip(clip).release());
    }
    pack->GetAnim(0, 0)->SetCustomProp("step", "left");
    auto* walk = static_cast<cModelAnimBone*>(pack->GetAnim(0, 0));
    Owned<cModelAnimBone> shared = ClipShell(clips[0]);
    shared->SetName("walk_shared");
    shared->SetBaseAnim(walk);
    for (int i = 0; i < walk->GetControlCount(); ++i)
        shared->SetControl(i, walk->GetControl(i));
    pack->AddAnim(0, shared.release());
    Owned<cModelAnimBlender> blender = Make<cModelAnimBlender>();
    blender->SetName("walk_blink");
    blender->SetSubAnimCount(2);
    blender->SetSubAnim(0, walk);
    blender->SetSubAnim(1, static_cast<cModelAnimBone*>(pack->GetAnim(0, 2)));
    blender->SetSubAnimWeight(1, 0.5f);
    blender->Create();
    pack->AddAnim(0, blender.release());

    Owned<cModelAnimBone> lights = Make<cModelAnimBone>();
    lights->SetName("flicker");
    lights->SetLength(1.0f);
    lights->Create(2);
    auto* light = static_cast<cAnimLight*>(cAnimLight::CreateModel());
    light->SetParent(lights.get());
    for (int id = 1; id <= cAnimLight::STREAMS; ++id)
    {
        EXPECT_EQ(light->AllocKeys(id, 2), 1);
        for (int k = 0; k < 2; ++k)
            if (id == cAnimLight::STREAM_ROTATION)
                static_cast<tPackedQuat*>(light->GetKeys(id))[k] = PackKeyRotation(tQuat(0, 0.6f, 0, 0.8f));
            else if (id == cAnimLight::STREAM_POSITION || id == cAnimLight::STREAM_COLOR)
                static_cast<tVect3*>(light->GetKeys(id))[k] = {0.25f * id, 0.5f * k, 1.0f};
            else
                static_cast<float*>(light->GetKeys(id))[k] = 0.125f * static_cast<float>(id + k);
    }
    lights->SetControl(0, light);
    auto* limb = static_cast<cAnimControlLimb*>(cAnimControlLimb::CreateModel());
    limb->SetParent(lights.get());
    limb->SetPosChannel(
        TimeChannel<tHermitePosKey>({{{1, 0, 0}, {0, 1, 0}, 1}, {{0, 1, 0}, {1, 1, 0}, 2}}, {0, 65535})
            .release());
    limb->SetParentSpaceChannel(TimeChannel<tAnimVisKey>({{255}, {4}}, {0, 40000}).release());
    lights->SetControl(1, limb);
    pack->AddAnim(2, lights.release());
    return pack;
}

// Every value a clip's controls write at a few phases, in order, for comparing two packs.
inline std::vector<float> ClipSamples(cModelAnimBone& clip, cBone& bone)
{
    std::vector<float> values;
    for (float phase : {0.0f, 0.3f, 0.55f, 0.9f, 1.0f})
        for (int i = 0; i < clip.GetControlCount(); ++i)
        {
            cAnimControl* control = clip.GetControl(i);
            if (!control) continue;
            tVect3 position = nullVect, scale = nullVect;
            tQuat rotation = nullQuat;
            bone.SetFlag(BONE_VISIBLE, 1);
            const uint16_t mask = control->Transform(phase, position, rotation, scale, &bone, 0);
            values.insert(values.end(), {float(mask), position.x, position.y, position.z, rotation.x,
                                         rotation.y, rotation.z, rotation.w, scale.x, scale.y, scale.z,
                                         float(bone.IsFlagSet(BONE_VISIBLE))});
        }
    return values;
}

// A pack file made by hand: the block's bytes and the body of the clips chunk.
inline std::string HandPak(const std::string& block, const std::function<void(cModelFileSave*)>& clips)
{
    return ModelFileBytes(
        [&](cModelFileSave* file)
        {
            file->WriteHeader(MODEL_ANIM_PAK_SIGNATURE, MODEL_ANIM_PAK_VERSION, "hand", 0);
            file->WriteString("");
            file->BeginChunk(MCT_BYTES);
            file->Write(static_cast<uint32_t>(block.size()));
            file->WriteMem(block.data(), static_cast<unsigned>(block.size()));
            file->EndChunk();
            file->BeginChunk(MCT_CLIPS);
            clips(file);
            file->EndChunk();
            file->BeginChunk(MCT_END);
        });
}

// The fields of a clip record up to its control count.
inline void WriteClipHead(cModelFileSave* file, const char* className, uint16_t controls)
{
    file->WriteString(className);
    file->WriteString("clip");
    file->Write(uint8_t{1});
    file->Write(uint8_t{0});
    file->Write(1.0f);
    file->Write(1.0f);
    file->Write(nullVect);
    file->Write(nullVect);
    file->Write(uint16_t{0});
    file->Write(0.0f);
    file->Write(0.0f);
    file->Write(controls);
}
} // namespace test
