// The natives of the matrix's Java check program: the simulators of the VM's own process, which serve the library
// that the VM loaded, worked as the test asks.

#include "e2e/MatrixSimulators.h"

#include <jni.h>

#include <string>
#include <vector>

extern "C" JNIEXPORT jboolean JNICALL Java_MatrixCheck_control(JNIEnv* env, jclass, jobjectArray words)
{
    std::vector<std::string> texts;
    for (jsize i = 0; i < env->GetArrayLength(words); ++i) {
        auto word = static_cast<jstring>(env->GetObjectArrayElement(words, i));
        const char* text = env->GetStringUTFChars(word, nullptr);
        if (text == nullptr)
            return JNI_FALSE;
        texts.emplace_back(text);
        env->ReleaseStringUTFChars(word, text);
        env->DeleteLocalRef(word);
    }
    return Matrix::controlHere(texts) ? JNI_TRUE : JNI_FALSE;
}
