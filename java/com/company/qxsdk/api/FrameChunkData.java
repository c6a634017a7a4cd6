package com.company.qxsdk.api;

import java.util.ArrayList;

/** One chunk of a frame: its id and a line for each feature in it. */
public class FrameChunkData {
    public int chunkID;
    public ArrayList<String> chunkNameList;
}
