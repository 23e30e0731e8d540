// The one list of schemes, in the order in which they are registered and listed.

#include "bbm/SchemeRecord.h"

#define REGISTER(Class)                                                                                                \
    extern const SchemeRecord Class##_Record;                                                                          \
    BadBlockMgr::AddBBScheme(QueryBBScheme<Class##_Record>)

static bool RegisterSchemes()
{
    REGISTER(BBMgr_None);                      // 0x00
    REGISTER(BBMgr_Skip);                      // 0x01
    REGISTER(BBMgr_MODE4);                     // 0x35
    REGISTER(BBMgr_MODE5);                     // 0x48
    REGISTER(BBMgrFS);                         // 0x0B
    REGISTER(BBMgr_GBBM2);                     // 0x21
    REGISTER(BBMgr_GBBM2_UPCB);                // 0x1C
    REGISTER(BBMgr_Skip_PalmOne);              // 0x27
    REGISTER(BBMgr_Voicemate2);                // 0x33
    REGISTER(BBMgr_Skip_BBMark);               // 0x3C
    REGISTER(BBMgr_SamMS);                     // 0x10
    REGISTER(BBMgr_1000_Logical_Block_Skip);   // 0x15
    REGISTER(BBMgr_2_1000_LogBlock_Skip);      // 0x36
    REGISTER(BBMgr_Voicemate2_1);              // 0x41
    REGISTER(BBMgr_SkipMPF);                   // 0x42
    REGISTER(BBMgr_Qualcomm);                  // 0x06
    REGISTER(BBMgr_QualcommMPF);               // 0x1A
    REGISTER(BBMgr_QualcommEFS);               // 0x09
    REGISTER(BBMgr_Skip_Inventec);             // 0x58
    REGISTER(BBMgr_Skip_DPS);                  // 0x54
    REGISTER(BBMgr_PalmMP);                    // 0x5D
    REGISTER(BBMgr_Skip_RGB);                  // 0x5E
    REGISTER(BBMgr_GenericMPF);                // 0x74
    REGISTER(BBMgr_XLoader_Skip);              // 0x72
    REGISTER(BBMgr_QualcommMPF_21);            // 0x73
    REGISTER(BBMgr_Skip_MLC);                  // 0x62
    REGISTER(BBMgr_GBBM22_SMDImageFormat);     // 0x5F
    REGISTER(BBMgr_Skip_PRA);                  // 0x6B
    REGISTER(BBMgr_Monahans);                  // 0x6C
    REGISTER(BBMgr_GBBM22_AMAX);               // 0x70
    REGISTER(BBMgr_SkipMPF_OMAP);              // 0x78
    REGISTER(BBMgr_SAMSUNG_Pocketmory);        // 0x6F
    REGISTER(BBMgrDatalight_v3);               // 0x4C
    REGISTER(BBMgr_Marvell);                   // 0x69
    REGISTER(BBMgr_MTK);                       // 0x63
    REGISTER(BBMgrPAN_No_Map);                 // 0x7F
    REGISTER(BBMgr_NFC_ECC_Multiple_Parition); // 0x81
    REGISTER(BBMgr_Skip_MX31);                 // 0x86
    REGISTER(BBMgr_Thales_Nav_Skip);           // 0x17
    REGISTER(BBMgr_Qualcomm6280EFS);           // 0x38
    REGISTER(BBMgr_Skip_MLC2);                 // 0x8A
    REGISTER(BBMgr_Skip_MLC4);                 // 0xB0
    REGISTER(BBMgr_Skip_MLC5);                 // 0xBA
    REGISTER(BBMgr_ReadBack);                  // 0x8C
    REGISTER(BBMgr_TI_XL_FFX3);                // 0x8D
    REGISTER(BBMgrDatalight_v3MVECC);          // 0x8E
    REGISTER(BBMgr_SkipMPF_No_OMAP);           // 0x95
    REGISTER(BBMgr_Magellan_Nav_Skip);         // 0x96
    REGISTER(BBMgr_QualcommSkipEFS);           // 0x2B
    REGISTER(BBMgr_ICERA);                     // 0x98
    REGISTER(BBMgr_InfinionMPF);               // 0x88
    REGISTER(BBMgr_SkipMPF_MLC);               // 0x99
    REGISTER(BBMgr_Skip_MLC3);                 // 0x8B
    REGISTER(BBMgr_MixedStyleMPF);             // 0x9C
    REGISTER(BBMgr_MTK_FDM45);                 // 0x9D
    REGISTER(BBMgr_NFC_GMPF_LinBBT);           // 0xA0
    REGISTER(BBMgr_GBBM2_PIA_RFS121);          // 0x4D
    REGISTER(BBMgr_Skip_HCC_EFFS);             // 0xA6
    REGISTER(BBMgr_GMPF_NFC_IMX_ECC_BBT);      // 0xAD
    REGISTER(BBMgr_Motorola_NAND);             // 0xAE
    REGISTER(BBMgr_EMP_SDKR2A);                // 0x92
    REGISTER(BBMgr_Skip_Atmel_Largepage);      // 0xB5
    REGISTER(BBMgr_BH200_Broadcom);            // 0x56
    REGISTER(BBMgr_Skip_MX51);                 // 0xB1
    REGISTER(BBMgr_Skip_iMX51_2Kpage);         // 0xC5
    REGISTER(BBMgr_MPF_Uboot);                 // 0xB8
    REGISTER(BBMgr_Skip_Partition_Table);      // 0xB7
    REGISTER(BBMgr_HarmanMPF);                 // 0xBE
    REGISTER(BBMgr_Skip_Monahans_ECC);         // 0xC0
    REGISTER(BBMgr_Monahans_AtmelECC);         // 0xC9
    REGISTER(BBMgrDatalight_v33);              // 0xCE
    REGISTER(BBMgr_PhoenixSkipType);           // 0xCB
    REGISTER(BBMgrDatalight_v33_BCM5892);      // 0xD0
    REGISTER(BBMgr_Block0OnlyType);            // 0xD1
    REGISTER(BBMgr_ADI_XSR);                   // 0xAC
    REGISTER(BBMgr_MTK_WCT);                   // 0xB2
    REGISTER(BBMgr_MTK_WSP);                   // 0x94
    REGISTER(BBMgrDatalight_v41);              // 0xD2
    REGISTER(BBMgrDatalight_v41_OMAP);         // 0xD4
    REGISTER(BBMgr_MTK_MTD_MP);                // 0xD5
    REGISTER(BBMgr_TD_HIFFS);                  // 0xD6
    REGISTER(BBMgr_SkipMPF_V21);               // 0xD7
    REGISTER(BBMgr_Skip_MPF_OMAP);             // 0xD9
    REGISTER(BBMgrPAN_No_Map_Config);          // 0xA9
    REGISTER(BBMgr_GMPF_NFC_IMX35_BBT);        // 0xDC
    REGISTER(BBMgr_QMP_spBBM);                 // 0xDB
    REGISTER(BBMgr_NC_L300_04);                // 0xB6
    REGISTER(BBMgrLexmarkRBA);                 // 0xDE
    REGISTER(BBMgr_HarmanMPF_V2);              // 0xDD
    REGISTER(BBMgr_BootRom);                   // 0xE1
    REGISTER(BBMgr_SG_BBT);                    // 0xE3
    REGISTER(BBMgr_Monahans_InternalECC);      // 0xE6
    REGISTER(BBMgr_Monahans_InternalECC_V2);   // 0xE9
    REGISTER(BBMgr_MTK_WCT_V306);              // 0xB9
    REGISTER(BBMgr_MTK_WCT_V310);              // 0xE8
    REGISTER(BBMgr_Monahans_FX41_MIX);         // 0xEC
    REGISTER(BBMgr_MPF_BTTS);                  // 0xED
    REGISTER(BBMgr_QMP_BRCM_ECC);              // 0xE7
    REGISTER(BBMgr_MTK6516);                   // 0xEE
    REGISTER(BBMgr_ICERA_4bitECC);             // 0xF0
    REGISTER(BBMgr_Skip_With_ReedSolomonECC);  // 0xF2
    REGISTER(BBMgr_MBBS_MPF);                  // 0xF3
    REGISTER(BBMgr_PantechH9_Skip);            // 0x76
    REGISTER(BBMgr_SG_BBT_MPF);                // 0xF4
    REGISTER(BBMgrHYUNDAI);                    // 0xDA
    REGISTER(BBMgr_Skip_BBT);                  // 0xF7
    REGISTER(BBMgr_Monahans_with_BCH_ECC);     // 0xF8
    REGISTER(BBMgr_Skip_BCH24EC);              // 0xFB
    REGISTER(BBMgr_MBBS_MPF_BCH4);             // 0xF9

    return true;
}

/// Runs when the module is loaded, before its main process.
[[maybe_unused]] static const bool registered = RegisterSchemes();
