// Model file streams that open their files by path: the writer on disk, the readers through the
// file manager.
#include "quorblet/model_file.h"

#include "support/vfs_fixture.h"

#include <gtest/gtest.h>

class ModelFileOpen : public test::VfsTest
{
};

TEST_F(ModelFileOpen, ReadersOpenAndCloseTheirOwnFiles)
{
    // The writer takes a real path on disk, while the readers below use names inside the mounted
    // folder.
    cModelFileSave* save = cModelFileSaveStd::Create(dir.File("crate.model").c_str());
    ASSERT_NE(save, nullptr);
    save->WriteHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "crate", 99);
    save->BeginChunk(MCT_END);
    save->Destroy();
    Mount(dir.Path());

    // Pass 0 uses the plain reader and pass 1 the converting one; both must read a little-endian
    // file alike.
    for (int convert = 0; convert < 2; ++convert)
    {
        cModelFileLoad* load =
            convert ? static_cast<cModelFileLoad*>(cModelFileLoadConvert::Create("crate.model"))
                    : cModelFileLoadPak::Create("crate.model");
        ASSERT_TRUE(load->IsOk());
        uint32_t crc = 0;
        EXPECT_EQ(load->CheckHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "crate.model", "model", crc),
                  MODEL_HEADER_OK);
        EXPECT_EQ(crc, 99u);
        EXPECT_EQ(load->BeginChunk(), MCT_END);
        load->EndChunk();
        EXPECT_TRUE(load->Eof());
        load->Destroy();
    }

    // A reader for a missing file is still an object. It reports the failure through IsOk, gives
    // only an invalid chunk, and has to be destroyed.
    cModelFileLoad* missing = cModelFileLoadPak::Create("nothing.model");
    EXPECT_FALSE(missing->IsOk());
    EXPECT_EQ(missing->BeginChunk(), MCT_INVALID);
    missing->Destroy();

    // Without a path the reader starts closed, and Open makes it usable.
    cModelFileLoad* later = cModelFileLoadPak::Create();
    EXPECT_FALSE(later->IsOk());
    EXPECT_TRUE(later->Open("crate.model"));
    later->Destroy();
}

TEST_F(ModelFileOpen, AnUnwritablePathGivesNoWriter)
{
    // Unlike the readers, the writer's Create gives null, so nothing is left to destroy.
    EXPECT_EQ(cModelFileSaveStd::Create(dir.File("no/such/folder/x.model").c_str()), nullptr);
}
