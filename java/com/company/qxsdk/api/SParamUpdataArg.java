package com.company.qxsdk.api;

import java.util.ArrayList;

/** Features of the camera changed. */
public class SParamUpdataArg {
    public boolean isPoll;
    public ArrayList<String> paramNamesList;
}
