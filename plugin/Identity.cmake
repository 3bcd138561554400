# The plug-in's identity, written once; both module formats read it from here.
set(MURMELIO_COMPANY        "Zembo")
set(MURMELIO_PLUGIN_NAME    "Murmelio Demo")
set(MURMELIO_PRODUCT_NAME   "MurmelioDemo")
set(MURMELIO_MANUFACTURER   "ZMBO")
set(MURMELIO_PLUGIN_CODE    "MRDM")
set(MURMELIO_BUNDLE_ID      "com.Zembo.MurmelioDemo")   # also the AAX effect identifier
set(MURMELIO_VST3_CATEGORIES Fx Vocals)
set(MURMELIO_AAX_CATEGORY   AAX_ePlugInCategory_Harmonic)
