package com.company.qxsdk.api;

import com.company.qxsdk.enumeration.EMsgEventID;
import java.util.ArrayList;

/** A GigE Vision camera sent an event. */
public class SMsgChannelArg {
    public EMsgEventID eventID;
    public int channelID;
    public String blockID;
    public String timestamp;
    public ArrayList<String> paramNamesList;
}
