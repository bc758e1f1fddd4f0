// The sample's command line: "-frames N", "-data FOLDER", "-render null", "-exec LINE", "-level NAME",
// "-campath N[:FRAMES]" and "-console". A bad value is an error; a switch the sample does not know
// is only warned about.
#pragma once

#include "sample_net.h"

#include <string>
#include <vector>

struct tSampleOptions
{
    int frames = -1; // -1: the default for the display
    std::string data = "data";
    bool nullRender = false;
    std::string exec;
    std::string level;                 // empty: the model viewer; else the builder level drawn instead
    int cameraPath = 0;                // "-campath N[:FRAMES]": a timed camera path (sample_camera_path.h)
    int cameraPathFrames = 0;          // 0: the path's own length
    std::vector<std::string> warnings; // unknown switches and stray words
    tNetOptions net;                   // "-server [PORT]", "-connect HOST:PORT"
};

// False with the reason in error when a switch lacks its value or has a bad one.
bool ParseSampleOptions(int argc, char** argv, tSampleOptions& options, std::string& error);
