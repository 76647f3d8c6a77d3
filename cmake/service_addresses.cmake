# A service address is "https://host[:port]"; plain http is accepted only for the
# loopback host, so a local test server can stand in for the real service.
function(ta_check_service_address var)
  set(value "${${var}}")
  if(value MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
    return()
  endif()
  if(value MATCHES "^http://(127\\.0\\.0\\.1|localhost)(:[0-9]+)?$")
    return()
  endif()
  message(FATAL_ERROR "${var}='${value}' must be https://host[:port] "
                      "(or http://127.0.0.1:port for local tests), without path or trailing slash")
endfunction()
