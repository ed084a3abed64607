# R_MAKEVARS_USER for the example packages in `make test`: their shared
# objects must link against R alone, as on Windows, where a symbol left for
# another DLL to provide fails the link. GNU ld and lld know -z defs.
LDFLAGS += -Wl,-z,defs
