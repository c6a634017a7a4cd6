package com.company.qxsdk.api;

import com.company.qxsdk.enumeration.EPayloadType;
import com.company.qxsdk.enumeration.EPixelType;
import java.util.ArrayList;

/** One frame: its image bytes and its metadata. */
public class FrameData {
    public boolean valid;
    public byte[] image;
    public int imageSize;
    public int frameStatus;
    public int imageWidth;
    public int imageHeight;
    public EPixelType imagePixelFormat;
    public String blockID;
    public String imageTimeStamp;
    public int imagePaddingX;
    public int imagePaddingY;
    public ArrayList<EPayloadType> payLoadTypesList;
    public int chunkCount;
    public ArrayList<FrameChunkData> chunkDataList;
}
