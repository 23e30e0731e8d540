/*
 * Joins the image paging calls, the flash operations and the 64-bit device tables in one class
 * from which a device algorithm derives. Operations that it does not override raise error 33 and
 * return a failure value or 0. The three bases lie at different places in the object, so a pointer
 * to one of them must be converted with a cast that knows the classes, never reinterpreted.
 */
#pragma once

#include "include/FlashAlg.h"

/// The operations on a window onto the host's image.
class AlgImagePaging {
public:
    // The order of declaration sets the slots of the virtual table. Callers built against this
    // class break if a function is moved or inserted, so the destructor stays first here, while in
    // Alg64 it stays last.
    virtual ~AlgImagePaging() = default;
    virtual Result Program(ImagePageInfo& image) = 0;
    virtual Result Verify(ImagePageInfo& image) = 0;
    virtual Result VerifySecProt() = 0;
    virtual Result Read(ImagePageInfo& image) = 0;

    virtual bool IsSupported(ALG_SUPPORT_QUERY_E query, void** detail)
    {
        // The detail is optional. It is cleared even for a query that is answered with true, so an
        // override that has something to give must set it.
        if (detail)
            *detail = nullptr;
        return query == AlgorithmTypes::SUPPORT_IMAGE_PAGING;
    }
};

/// The tables of a device that is described with 64-bit sizes.
class Alg64 {
public:
    // The pointers are kept as given and the tables are not copied, so the tables must outlive the
    // object. With the defaults of FlashAlg64 both are null, and the getters return null.
    Alg64(const DEVSECTORGROUPS* groups, const DEVPARMS_64* parms64) : m_sectorGroups(groups), m_parms64(parms64) {}

    virtual const DEVSECTORGROUPS* GetDevSectorGroups() { return m_sectorGroups; }
    virtual const DEVPARMS_64* GetDevParms64() { return m_parms64; }
    virtual ~Alg64() = default;

private:
    const DEVSECTORGROUPS* m_sectorGroups;
    const DEVPARMS_64* m_parms64;
};

/// The three interfaces in one object. A host that holds a QLAlgorithm of type 5 casts it to this class.
class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    // The type also decides how AlgorithmDestruct ends the object, so it must be one that is cast
    // to FlashAlg64 there.
    FlashAlg64(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
               ALGO_TYPE_E type = AlgorithmTypes::ALGO_IMAGE_PAGING, const DEVSECTORGROUPS* groups = nullptr,
               const DEVPARMS_64* parms64 = nullptr)
        : FlashAlg(parms, pins, sectors, type), Alg64(groups, parms64)
    {}

    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    // The overloads with an image override AlgImagePaging. Without the using declarations above
    // they would hide the ones without parameters, which still report the file name of FlashAlg.
    Result Program(ImagePageInfo&) override { return Unsupported(kNoResult, {kFile}); }
    Result Verify(ImagePageInfo&) override { return Unsupported(kNoResult, {kFile}); }
    Result VerifySecProt() override { return Unsupported(kNoResult, {kFile}); }
    Result Read(ImagePageInfo&) override { return Unsupported(kNoResult, {kFile}); }
    // Declared first in this class, unlike VerifySecProt, so it cannot be called through an
    // AlgImagePaging pointer.
    virtual Result ReadSecProt() { return Unsupported(kNoResult, {kFile}); }

    // From here on the overrides behave as in FlashAlg and differ only in the file name that the
    // error carries.
    void PowerUp() override { Unsupported(0, {kFile}); }
    void PowerDown() override { Unsupported(0, {kFile}); }
    bool IDCheck() override { return Unsupported(false, {kFile}); }
    Result BlankCheck() override { return Unsupported(kNoResult, {kFile}); }
    Result Erase() override { return Unsupported(kNoResult, {kFile}); }
    Result Protect() override { return Unsupported(kNoResult, {kFile}); }
    int Function1(void*, int) override { return Unsupported(0, {kFile}); }
    int Function2(void*, int) override { return Unsupported(0, {kFile}); }
    int Function3(void*, int) override { return Unsupported(0, {kFile}); }
    int Op1(void*, int) override { return Unsupported(0, {kFile}); }
    int Op2(void*, int) override { return Unsupported(0, {kFile}); }
    int Op3(void*, int) override { return Unsupported(0, {kFile}); }
    int EraseBlock(int) override { return Unsupported(0, {kFile}); }
    int ProgramBlock(int) override { return Unsupported(0, {kFile}); }
    int ProtectBlock(int) override { return Unsupported(0, {kFile}); }

private:
    static constexpr const char* kFile = "include\\FlashAlg64";
};
